// The game scene's one running dialogue: starting a file at a node (with the file's "init" node
// run once per scene first), ending it, moving it to its override node and forwarding choices,
// and the scripts' answer to whether a line is still being spoken. The update resumes the runner
// once per frame; the runner reaches the scene through the narrow view installed here.
#include "game/GameScene.h"

#include "game/GameSceneScripts.h"
#include "game/ScriptKeys.h"
#include "game/Settings.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "quib/Quib.h"
#include "quib/QuibGameScene.h"
#include "sprig/vm/PuxScriptCall.h"

#include <cstring>

namespace {

// The dialogue runner's view of the game: it asks whichever game scene is current, and a runner
// left without one sees a stopped scene.
class GameQuibScene : public QuibGameScene {
public:
    bool isChatting() override { return CurrentGameScene != nullptr && CurrentGameScene->isChatting(); }
    bool isStopped() override { return CurrentGameScene == nullptr; }
    bool isDebugMode() override { return GameSettings.debug != 0; }
    const Sprig::Value* callbackKey(QuibCallback callback) override {
        switch (callback) {
        case QuibCallback::SayLine:
            return &ScriptKey._receiveQuibSayLine;
        case QuibCallback::BeginChoices:
            return &ScriptKey._receiveBeginQuibChoices;
        case QuibCallback::AddChoice:
            return &ScriptKey._receiveAddQuibChoice;
        case QuibCallback::ShowChoices:
            return &ScriptKey._receiveShowQuibChoices;
        case QuibCallback::EndChoices:
            return &ScriptKey._receiveEndQuibChoices;
        case QuibCallback::Choice:
            return &ScriptKey._receiveQuibChoice;
        }
        return nullptr;
    }
};

GameQuibScene gameSceneQuibView;

PuxObject* dialogueOk() {
    return PuxErrorFromStatus(PuxStatusOk);
}

PuxObject* dialogueFailed() {
    return PuxErrorFromStatus(PuxStatusError);
}

bool isErrorObject(PuxObject* status) {
    return status != nullptr && PuxIsError(status);
}

} // namespace

void GameScene::installDialogueScene() {
    QuibSetGameScene(&gameSceneQuibView);
}

PuxObject* GameScene::startDialogue(PuxString* firstActor, PuxString* secondActor, PuxString* fileAndNode) {
    endDialogue();

    // "file", or "file:node"; parts after the node are ignored. "file:" names the empty node.
    PuxString* file = nullptr;
    PuxString* node = nullptr;
    if (fileAndNode != nullptr) {
        PuxArray<PuxString*>* parts = fileAndNode->splitByChar(':');
        if (parts != nullptr && parts->count() > 0) file = parts->objectAtIndex(0);
        if (parts != nullptr && parts->count() >= 2) node = parts->objectAtIndex(1);
    }
    if (node == nullptr) node = PuxNew<PuxString>("start");

    // A dialogue that "_receiveEndQuib" started gives way to this one without a second callback.
    if (dialogue != nullptr) {
        dialogue->stopped = true;
        dialogue = PuxRelease(dialogue);
    }
    PuxObject* error = nullptr;
    dialogue = Quib::load(firstActor, secondActor, file, &error);
    if (dialogue == nullptr) {
        PuxLogWarning("%s", PuxErrorMessage(error));
        return dialogueFailed();
    }
    if (!dialogue->hasLabel(node)) {
        dialogue = PuxRelease(dialogue);
        return PuxErrorWithFormat("Dialog Node '%@' not found.", node);
    }

    // The scripts' callbacks may end the dialogue, or start another, while the runner runs: it
    // is held here, and the scene's field is looked at again after each step that calls them.
    PuxRef<Quib> runner(dialogue);
    if (dialogueSeen == nullptr) dialogueSeen = PuxNewKept<PuxDictionary>();
    const bool initOnly = std::strcmp(node->cString(), "init") == 0;
    PuxString* seenKey = file != nullptr ? file : PuxEmptyString();
    if (initOnly || dialogueSeen->objectForKey(seenKey) == nullptr) {
        PuxString* init = PuxNew<PuxString>("init");
        if (runner->hasLabel(init)) {
            runner->trace = 0;
            PuxObject* moved = runner->gotoLabel(init);
            if (isErrorObject(moved)) return moved;
            runner->run(false);
        }
        dialogueSeen->setIntForKey(seenKey->cString(), 1);
        if (initOnly) {
            if (dialogue == runner.get()) dialogue = PuxRelease(dialogue);
            return dialogueOk();
        }
        if (dialogue != runner.get()) return dialogueOk();
    }

    runner->trace = 0;
    PuxScriptCall().text(firstActor).text(secondActor).call(ScriptKey._receiveStartQuib);
    if (dialogue != runner.get()) return dialogueOk();
    PuxObject* moved = runner->gotoLabel(node);
    if (isErrorObject(moved)) return moved;
    PuxObject* ran = runner->run(false);
    if (isErrorObject(ran)) return ran;

    if (dialogue != nullptr && dialogue->done && !isChatting()) endDialogue();
    return dialogueOk();
}

void GameScene::endDialogue() {
    if (dialogue == nullptr) return;
    dialogue->stopped = true;
    dialogue = PuxRelease(dialogue);
    PuxScriptCall().call(ScriptKey._receiveEndQuib);
}

PuxObject* GameScene::dialogueOverride() {
    if (dialogue == nullptr) return dialogueOk();
    PuxRef<Quib> runner(dialogue);
    PuxRef<PuxString> node(runner->overrideNode.get());
    if (!node) return dialogueFailed();
    runner->setOverride(nullptr);
    runner->endChoices();
    // The scripts told of the choices' end may have ended the dialogue.
    if (dialogue != runner.get()) return dialogueOk();
    PuxObject* moved = runner->gotoLabel(node.get());
    if (isErrorObject(moved)) return moved;
    PuxScriptCall().text(node.get()).call(ScriptKey._receiveQuibOverride);
    return dialogueOk();
}

PuxObject* GameScene::dialogueChoice(int32_t index) {
    if (dialogue == nullptr) return dialogueOk();
    // The runner may be ended by the callbacks of its own run: hold it until the choice returns.
    PuxRef<Quib> runner(dialogue);
    return runner->choose(index);
}

bool GameScene::isChatting() {
    const Sprig::Value answer = GameCallScript(ScriptKey._receiveIsChatting);
    if (answer.type == Sprig::TypeInt || answer.type == Sprig::TypeNative)
        return static_cast<uint32_t>(answer.payload) != 0;
    if (answer.type == Sprig::TypeFloat) return Sprig::truncateToInt(answer.floatValue()) != 0;
    return false;
}
