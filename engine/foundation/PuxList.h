// PuxList<T*>: the engine's doubly linked list of engine objects (type id 6). Every node holds one
// reference to its object. Removal drops that reference at once at either end of the list, but
// through the autorelease pool in the middle, so an element removed mid-walk outlives the walk.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Ends the program: a container could not get memory to grow (PuxArray.cpp).
[[noreturn]] void PuxContainerOutOfMemory();

template <class T>
class PuxList;

// Where the nodes of a PuxList<T*> live: the heap, unless a specialisation for T, declared before
// the list type is first used, gives them a home of its own. Allocation yields null on failure.
template <class T>
struct PuxListNodeStorage {
    static void* allocate(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }
    static void free(void* memory) noexcept { ::operator delete(memory); }
};

template <class T>
class PuxList<T*> : public PuxObject {
public:
    struct Node {
        T* object;
        Node* next;
        Node* previous;
    };

    PuxList() : head(nullptr), tail(nullptr), elementCount(0) { type = PuxTypeList; }
    ~PuxList() override {
        while (head != nullptr) {
            Node* node = head;
            head = node->next;
            if (head != nullptr) head->previous = nullptr;
            elementCount--;
            T* object = node->object;
            freeNode(node);
            PuxRelease(object);
        }
        tail = nullptr;
    }

    const char* className() override { return "PuxList"; }

    int32_t count() const { return elementCount; }

    // Retains the object and appends it at the tail; null is ignored. Returns the object.
    T* addObject(T* object) {
        if (object == nullptr) return nullptr;
        Node* node = newNode(object, nullptr, tail);
        if (tail != nullptr) {
            tail->next = node;
        } else {
            head = node;
        }
        tail = node;
        elementCount++;
        return object;
    }

    // Retains the object and links it in front of a node of this list; a null node appends,
    // so inserting before the head also works on an empty list. Null objects are ignored.
    void insertObjectBefore(T* object, Node* before) {
        if (object == nullptr) return;
        if (before == nullptr) {
            addObject(object);
            return;
        }
        Node* node = newNode(object, before, before->previous);
        if (before->previous != nullptr) {
            before->previous->next = node;
        } else {
            head = node;
        }
        before->previous = node;
        elementCount++;
    }

    // Unlinks the first node, from the head, that holds this very object; false when there is
    // none. At the head or the tail the list's reference is released, in the middle autoreleased.
    bool removeObject(T* object) {
        if (object == nullptr) return false;
        Node* node = head;
        while (node != nullptr && node->object != object) {
            node = node->next;
        }
        if (node == nullptr) return false;
        const bool atEnd = node == head || node == tail;
        if (node == head) {
            head = node->next;
            if (head != nullptr) {
                head->previous = nullptr;
            } else {
                tail = nullptr;
            }
        } else if (node == tail) {
            tail = node->previous;
            tail->next = nullptr;
        } else {
            node->previous->next = node->next;
            node->next->previous = node->previous;
        }
        freeNode(node);
        elementCount--;
        if (atEnd) {
            PuxRelease(object);
        } else {
            PuxAutorelease(object);
        }
        return true;
    }

    // Walks the objects from head to tail. The walk may not remove the node it stands on.
    class Iterator {
    public:
        explicit Iterator(Node* node) : node(node) {}
        T* operator*() const { return node->object; }
        Iterator& operator++() {
            node = node->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return node == other.node; }
        bool operator!=(const Iterator& other) const { return node != other.node; }

    private:
        Node* node;
    };
    Iterator begin() const { return Iterator(head); }
    Iterator end() const { return Iterator(nullptr); }

    // Gives back an unlinked node's memory; its object is the caller's to release.
    static void freeNode(Node* node) { PuxListNodeStorage<T>::free(node); }

    Node* head;
    Node* tail;
    int32_t elementCount;

private:
    static Node* newNode(T* object, Node* next, Node* previous) {
        void* memory = PuxListNodeStorage<T>::allocate(sizeof(Node));
        if (memory == nullptr) PuxContainerOutOfMemory();
        Node* node = ::new (memory) Node{object, next, previous};
        PuxRetain(object);
        return node;
    }
};
