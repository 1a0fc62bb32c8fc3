#include "views/edit_history.h"

namespace pbx {

void TEditHistory::Push(std::unique_ptr<TEditCommand> command) {
    if (!command) return;
    Commands.resize(Index);
    // The clean state was undone and is now out of reach.
    if (CleanIndex > static_cast<long>(Index)) CleanIndex = -1;
    Commands.push_back(std::move(command));
    ++Index;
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
