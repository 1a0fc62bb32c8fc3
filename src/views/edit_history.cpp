/*
 * Moves an index through a list of commands: those before it are done, those from it on can be
 * redone. Push and JoinLast take changes already applied and run nothing, while Undo and Redo step
 * the index and call the command.
 */
#include "views/edit_history.h"

namespace pbx {

void TEditHistory::Push(std::unique_ptr<TEditCommand> command) {
    if (!command) return;
    // Drops the undone commands only: with 5 commands, 3 of them done, 2 go and the new one
    // becomes the fourth.
    Commands.resize(Index);
    // The clean state was undone and is now out of reach.
    if (CleanIndex > static_cast<long>(Index)) CleanIndex = -1;
    Commands.push_back(std::move(command));
    ++Index;
}

namespace {

// Two commands as one: done in order, taken back in reverse.
class TJoinedCommand : public TEditCommand {
public:
    TJoinedCommand(std::unique_ptr<TEditCommand> first, std::unique_ptr<TEditCommand> second)
        : First(std::move(first)), Second(std::move(second)) {}
    std::string Name() const override { return First->Name(); }
    void Undo() override {
        Second->Undo();
        First->Undo();
    }
    void Redo() override {
        First->Redo();
        Second->Redo();
    }

private:
    std::unique_ptr<TEditCommand> First, Second;
};

}  // namespace

bool TEditHistory::JoinLast(std::unique_ptr<TEditCommand> command) {
    if (!command || Index == 0 || Index != Commands.size()) return false;
    // The slot's command moves into the joined one, which then takes the slot. Index stays as it
    // is, so both changes count as one step.
    Commands[Index - 1] = std::make_unique<TJoinedCommand>(std::move(Commands[Index - 1]), std::move(command));
    return true;
}

bool TEditHistory::Undo() {
    if (!CanUndo()) return false;
    Commands[--Index]->Undo();
    return true;
}

bool TEditHistory::Redo() {
    if (!CanRedo()) return false;
    Commands[Index++]->Redo();
    return true;
}

std::string TEditHistory::UndoName() const { return CanUndo() ? Commands[Index - 1]->Name() : std::string(); }

std::string TEditHistory::RedoName() const { return CanRedo() ? Commands[Index]->Name() : std::string(); }

void TEditHistory::Clear() {
    Commands.clear();
    Index = 0;
    CleanIndex = 0;
}

}  // namespace pbx
