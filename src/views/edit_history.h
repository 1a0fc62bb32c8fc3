#pragma once
// The undo and redo list of a view: one command per user edit (a cell, an
// import, a copy), each holding what it changed so it can be taken back and
// done again. Commands that change nothing never enter the list. The list
// remembers its clean point (the state the PBX holds: the view's start or the
// last successful "Send to PBX"), so undoing back to it clears the change flag.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pbx {

class TEditCommand {
public:
    virtual ~TEditCommand() = default;
    // What the Edit menu shows after "Undo "/"Redo " ("edit Name", "load workbook").
    virtual std::string Name() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};

class TEditHistory {
public:
    // Takes a command whose change is already applied; drops every command
    // that was undone before it.
    void Push(std::unique_ptr<TEditCommand> command);
    // Makes an applied change part of the last command done, so one undo takes
    // both back (later first) and one redo does both again; false, changing
    // nothing, when there is no last command or commands were undone after it.
    bool JoinLast(std::unique_ptr<TEditCommand> command);
    bool CanUndo() const { return Index > 0; }
    bool CanRedo() const { return Index < Commands.size(); }
    // Both do nothing (and return false) when there is nothing to take back or redo.
    bool Undo();
    bool Redo();
    std::string UndoName() const;
    std::string RedoName() const;
    size_t Count() const { return Commands.size(); }

    // Empties the list; the state now is the clean one.
    void Clear();
    // The state now is what the PBX holds.
    void MarkClean() { CleanIndex = static_cast<long>(Index); }
    // No state of the list is known to be what the PBX holds (after a failed send).
    void MarkNoCleanState() { CleanIndex = -1; }
    bool IsClean() const { return CleanIndex == static_cast<long>(Index); }

private:
    std::vector<std::unique_ptr<TEditCommand>> Commands;
    size_t Index = 0;  // commands before it are done
    long CleanIndex = 0;
};

}  // namespace pbx
