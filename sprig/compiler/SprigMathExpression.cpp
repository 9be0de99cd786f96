// Operators: the MathExpression node and its code (compound assignments and increments through
// a reference, && and || as jumps that keep the deciding value, the math words of the operators
// with two operands, indexing, the prefix operators), and the factories that fold constant
// operands before they build the node.
#include "sprig/compiler/SprigExpressionNodes.h"

#include "sprig/compiler/SprigConstantFolding.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxString.h"

namespace Sprig {

namespace {

// On OP_MATH_REF, OP_INC_REF and OP_DEC_REF: push the updated value as the expression's value.
constexpr uint32_t PushResultFlag = 0x80;
// Where OP_MATH_REF carries the character of its operation.
constexpr uint32_t CompoundOperationShift = 15;

// The character of the operation a compound assignment applies, or 0 for any other operator.
int32_t compoundOperation(int32_t operation) {
    switch (operation) {
    case TK_PLUSEQ:
        return '+';
    case TK_MINUSEQ:
        return '-';
    case TK_MULEQ:
        return '*';
    case TK_DIVEQ:
        return '/';
    case TK_MODEQ:
        return '%';
    case TK_ANDEQ:
        return '&';
    case TK_OREQ:
        return '|';
    default:
        return 0;
    }
}

// The opcode word of an operator with two operands, or 0 when it has none.
uint32_t binaryWord(int32_t operation) {
    switch (operation) {
    case '+':
        return MATH_ADD;
    case '-':
        return MATH_SUB;
    case '*':
        return MATH_MUL;
    case '/':
        return MATH_DIV;
    case TK_SHIFTL:
        return MATH_SHL;
    case TK_SHIFTR:
        return MATH_SHR;
    case '%':
        return MATH_MOD;
    case TK_EQEQ:
        return MATH_EQ;
    case TK_NEQ:
        return MATH_NE;
    case '<':
        return MATH_LT;
    case '>':
        return MATH_GT;
    case TK_LEQ:
        return MATH_LE;
    case TK_GEQ:
        return MATH_GE;
    case '&':
        return MATH_AND;
    case '|':
        return MATH_OR;
    case TK_IN:
        return MATH_IN;
    case '.':
    case TK_INDEX:
        return OP_INDEX;
    case TK_SAFEDOT:
    case TK_SAFEINDEX:
        // The soft index tolerates a missing key or a container that cannot be indexed.
        return OP_INDEX | Instruction::SoftFlag;
    default:
        return 0;
    }
}

// The opcode of a prefix operator other than ++ and --, or 0 (the operand's value stays).
uint32_t prefixWord(int32_t operation) {
    switch (operation) {
    case '!':
        return OP_UNOT;
    case '~':
        return OP_UONECOMP;
    case '-':
        return OP_UMINUS;
    default:
        return 0;
    }
}

} // namespace

MathExpression::MathExpression(Expression* left, Expression* right, int32_t operation)
    : left(PuxRetain(left)), right(PuxRetain(right)), operation(operation) {
    depth = depthAbove({depthOf(left), depthOf(right)});
}

MathExpression::~MathExpression() {
    PuxRelease(left);
    PuxRelease(right);
}

void MathExpression::emit(OpcodeList* list) {
    if (const int32_t character = compoundOperation(operation)) {
        // A constant other than null is taken from the pool; anything else is pushed first.
        int32_t k = static_cast<int32_t>(Instruction::StackOperand);
        if (right->isConst() && static_cast<ConstExpression*>(right)->kind != ConstantNull) {
            k = list->function->addConst(right);
        } else {
            right->emit(list);
        }
        left->emitRef(list);
        const uint32_t word =
            OP_MATH_REF | PushResultFlag | (static_cast<uint32_t>(character) << CompoundOperationShift);
        list->emit(line, word, k, nullptr);
        return;
    }
    if (operation == TK_PLUSPLUS || operation == TK_MINUSMINUS) {
        const uint32_t update = operation == TK_PLUSPLUS ? OP_INC_REF : OP_DEC_REF;
        if (right != nullptr) {
            // Prefix: the updated value is the result.
            right->emitRef(list);
            list->emit(line, update | PushResultFlag, list->function->addConst(newIntConst(1)), nullptr);
        } else {
            // Postfix: the old value is the result and the update pushes nothing.
            left->emit(list);
            left->emitRef(list);
            list->emit(line, update, list->function->addConst(newIntConst(1)), nullptr);
        }
        return;
    }
    if (operation == TK_LAND || operation == TK_LOR) {
        // The deciding value stays as the result: the left one when it settles the question.
        const bool isAnd = operation == TK_LAND;
        PuxString* label = newLabelName(isAnd ? "$land%06d:" : "$lor%06d:");
        left->emit(list);
        list->emit(line, isAnd ? OP_JUMP_TOPFALSE : OP_JUMP_TOPTRUE, -1, label);
        list->emit(line, OP_POP, nullptr);
        right->emit(list);
        list->emit(line, OP_LABEL, label);
        return;
    }
    if (left != nullptr) {
        const uint32_t word = binaryWord(operation);
        if (word == 0) {
            const char* name = tokenName(operation);
            nodeErrorAtLine(line, "Unknown math operation '%s'", name != nullptr ? name : "");
            return;
        }
        left->emit(list);
        right->emit(list);
        list->emit(line, word, nullptr);
        return;
    }
    right->emit(list);
    if (const uint32_t word = prefixWord(operation)) list->emit(line, word, nullptr);
}

Expression* newUnaryExpression(int32_t operation, Expression* operand) {
    if (operand != nullptr && operand->isNumber()) {
        auto* constant = static_cast<ConstExpression*>(operand);
        ConstExpression* folded = constant->kind == ConstantFloat
                                      ? foldFloatUnary(operation, constant->floatNumber)
                                      : foldIntUnary(operation, constant->intNumber);
        if (folded != nullptr) return folded;
    }
    return madeNode(PuxNew<MathExpression>(nullptr, operand, operation));
}

MathExpression* newPostfixExpression(Expression* operand, int32_t operation) {
    return madeNode(PuxNew<MathExpression>(operand, nullptr, operation));
}

Expression* newBinaryExpression(Expression* left, int32_t operation, Expression* right) {
    if (left != nullptr && right != nullptr && left->isNumber() && right->isNumber()) {
        auto* a = static_cast<ConstExpression*>(left);
        auto* b = static_cast<ConstExpression*>(right);
        ConstExpression* folded = nullptr;
        if (a->kind == ConstantFloat || b->kind == ConstantFloat) {
            // An int or a bool joins a float by its value.
            const float x = a->kind == ConstantFloat ? a->floatNumber : static_cast<float>(a->intNumber);
            const float y = b->kind == ConstantFloat ? b->floatNumber : static_cast<float>(b->intNumber);
            folded = foldFloatBinary(x, operation, y);
        } else {
            folded = foldIntBinary(a->intNumber, operation, b->intNumber);
        }
        if (folded != nullptr) return folded;
    }
    if (operation == '+' && left != nullptr && right != nullptr && left->isString() && right->isString()) {
        PuxString* first = static_cast<ConstExpression*>(left)->string;
        PuxString* second = static_cast<ConstExpression*>(right)->string;
        return newStringConst(required(PuxStringWithFormat("%s%s", first != nullptr ? first->cString() : "",
                                                           second != nullptr ? second->cString() : "")));
    }
    return madeNode(PuxNew<MathExpression>(left, right, operation));
}

} // namespace Sprig
