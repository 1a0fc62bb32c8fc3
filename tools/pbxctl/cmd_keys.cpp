// pbxctl show keys / set-key / copy-keys: the programmable keys of the
// extensions, shown and edited as the flexible keys grid shows and edits them.
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "commands.h"
#include "programme.h"
#include "tsv_escape.h"
#include "flexbuttons/button_functions.h"
#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/ansi_codepage.h"
#include "tables/held_blocks.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_text.h"

namespace pbxctl {
namespace {

using pbx::TFlexBtn_VTRitem;

std::string KeysStateText(pbx::TSendState state) {
    switch (state) {
        case pbx::TSendState::NothingStored: return "the keys were not stored: the PBX holds its keys as they were";
        case pbx::TSendState::Partly: return "the keys were stored only in part (see above for what the PBX holds)";
        case pbx::TSendState::Unknown: return std::string("what the PBX holds of the keys is unknown; ") + HowToCheck;
        case pbx::TSendState::AllStored: break;
    }
    return {};
}

// The seven tables read from the PBX, with what the key commands need of them.
class KeysProgramme {
public:
    explicit KeysProgramme(Session& s) : Tables(s), Registry(Tables.Registry), Owner(s) {
        Tables.ReadAllOrThrow();
        OriginalKeys = Registry.FlexButtons->Blocks;
        OriginalStrings = pbx::StoredBlock(*Registry.DialStrings, 0);
    }

    pbx::TFlexButtons& Keys() { return *Registry.FlexButtons; }

    void CheckExtension(const std::string& number) const {
        if (!pbx::UnknownExtensions(Registry, {number}).empty())
            throw ChangeRefused("'" + number + "' is no extension of the PBX; nothing was sent");
    }

    // Sends the two tables a key edit changes, as every key command does;
    // the exit status of what the PBX holds afterwards.
    int SendKeys() {
        TableSender sender(Owner);
        sender.SendKeys(Registry, OriginalStrings, OriginalKeys);
        if (sender.Outcomes().empty()) return 0;  // nothing changed: nothing to send
        const pbx::TSendState state = sender.KeysState();
        if (state != pbx::TSendState::AllStored) std::fprintf(stderr, "pbxctl: %s\n", KeysStateText(state).c_str());
        return StatusOf(state);
    }

private:
    Programme Tables;

public:
    pbx::TTableRegistry& Registry;

private:
    Session& Owner;
    std::vector<pbx::ByteString> OriginalKeys;
    pbx::ByteString OriginalStrings;
};

// The last column: why the key cannot be edited or sent as it stands.
std::string Mark(const TFlexBtn_VTRitem& item) {
    if (!item.Damage.empty()) return "\tdamaged: " + TsvField(item.Damage);
    if (item.IsLocked()) return "\tlocked";
    std::string invalid;
    for (int i = 0; i < 3; ++i)
        if (!item.Params.GetFlag(i)) invalid += (invalid.empty() ? "" : ", ") + ("Param " + std::to_string(i + 1));
    return invalid.empty() ? std::string() : "\tinvalid: " + invalid;
}

std::string Row(const TFlexBtn_VTRitem& item) {
    const pbx::TFlexBtnFunction* function = pbx::FindFunctionByCode(item.BinData.FuncCode);
    const std::string name = item.Damage.empty() || !function ? item.GetFunctionName() : function->Name;
    std::string row = std::to_string(item.ButtonNumber()) + "\t" + TsvField(name);
    for (int i = 0; i < 3; ++i) row += "\t" + TsvField(item.GetParam(i));
    row += "\t" + TsvField(pbx::AnsiToUtf8(item.GetLabel()));
    row += Mark(item);
    return row;
}

// The key as one line: function and parameter texts.
std::string Shown(const TFlexBtn_VTRitem& item) {
    std::string out = item.GetFunctionName();
    for (int i = 0; i < 3; ++i)
        if (!item.GetParam(i).empty()) out += ", " + item.GetParam(i);
    return out;
}

std::unique_ptr<TFlexBtn_VTRitem> LoadKey(KeysProgramme& p, const std::string& ext, int b) {
    auto item = std::make_unique<TFlexBtn_VTRitem>(b, p.Registry);
    try {
        item->Load(ext, p.Keys());
    } catch (const std::exception& e) {
        throw CommandFailed("key " + std::to_string(b) + " of " + ext + " cannot be read: " + e.what());
    }
    return item;
}

// Runs a key command: its own status, or 8 for a change refused (or a key
// that cannot be read) before anything was sent. A stop and a lost link are
// main's to say.
int Run(const std::function<int()>& body) {
    try {
        return body();
    } catch (const CommandStopped&) {
        throw;
    } catch (const LinkFailed&) {
        throw;
    } catch (const CommandFailed& e) {
        std::fprintf(stderr, "pbxctl: %s\n", e.what());
        return ExitNothingSent;
    }
}

// ---- show keys EXT

int ShowKeys(Session& s) {
    const auto& args = s.Options().Args;
    if (args.size() != 1) throw UsageError("show keys needs one extension number: show keys EXT");
    KeysProgramme p(s);
    // An extension the PBX does not have is a wrong argument, not a write refused.
    if (!pbx::UnknownExtensions(p.Registry, {args[0]}).empty())
        throw ArgumentRefused("'" + args[0] + "' is no extension of the PBX");
    const int slot = p.Keys().ExtensionSlot(args[0]);
    if (!p.Keys().HasKeySlot(slot))
        throw ArgumentRefused("extension " + args[0] + " has no keys: its record " + std::to_string(slot + 1) +
                              " lies beyond the key slots of the PBX");
    std::printf("#\tType\tParam 1\tParam 2\tParam 3\tLabel\n");
    // Every key is shown; one that cannot be decoded is marked, not fatal.
    for (int b = 1; b <= p.Keys().MaxButtons(); ++b) {
        TFlexBtn_VTRitem item(b, p.Registry);
        item.LoadFromSlotShowingDamage(slot, p.Keys());
        std::printf("%s\n", Row(item).c_str());
    }
    return ExitDone;
}

// ---- set-key EXT BUTTON FUNCTION [PARAM1 [PARAM2 [PARAM3]]] [--label TEXT]

int ParseButton(const std::string& text) {
    int b = 0;
    if (!pbx::TryStrToInt(text, b) || b < 1 || b > 84) throw UsageError("'" + text + "' is no key number (1..84)");
    return b;
}

std::string Choices(const pbx::TStringList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == 8 && list.size() > 10) return out + ", ... , '" + list.back() + "'";
        out += (i ? ", " : "") + ("'" + list[i] + "'");
    }
    return out;
}

// A text typed into column a (1..3) of the grid: only where the grid lets it
// be edited, and one of the list (as the formatter parses it) where the grid
// offers a list.
void ApplyParam(TFlexBtn_VTRitem& item, int a, const std::string& text) {
    if (item.SetTypedParam(a - 1, text)) return;
    std::string where = "parameter " + std::to_string(a) + " of " + item.GetFunctionName();
    if (item.GetEditKind(a) == 0)
        throw ChangeRefused(where + " cannot be edited" +
                            (item.GetParam(a - 1).empty() ? std::string(" (it stays empty)")
                                                          : " (it stays '" + item.GetParam(a - 1) + "')"));
    pbx::TStringList list;
    item.FillPickList(list, a);
    throw ChangeRefused("'" + text + "' is not a choice of " + where + "; choices: " + Choices(list));
}

int SetKey(Session& s) {
    const auto& o = s.Options();
    const auto& args = o.Args;
    if (args.size() < 3 || args.size() > 6)
        throw UsageError("set-key EXT BUTTON FUNCTION [PARAM1 [PARAM2 [PARAM3]]] [--label TEXT]");
    const std::string& ext = args[0];
    int b = ParseButton(args[1]);
    const std::string& function = args[2];
    if (!pbx::FindFunctionByName(function)) {
        pbx::TStringList names;
        pbx::FillFunctionNames(names);
        std::string all;
        for (const auto& n : names) all += (all.empty() ? "'" : ", '") + n + "'";
        throw UsageError("unknown function '" + function + "'; the functions are " + all);
    }
    auto label = o.Extra.find("--label");
    return Run([&] {
        KeysProgramme p(s);
        p.CheckExtension(ext);
        int max = p.Keys().MaxButtons();
        if (b > max)
            throw ChangeRefused("key " + std::to_string(b) + " is beyond the " + std::to_string(max) +
                                " keys of this PBX");
        auto item = std::make_unique<TFlexBtn_VTRitem>(b, p.Registry);
        const int slot = p.Keys().ExtensionSlot(ext);
        item->LoadFromSlotShowingDamage(slot, p.Keys());
        if (!item->Damage.empty()) {
            // The new programming replaces the damaged key as a whole.
            std::fprintf(stderr, "key %d of %s was damaged (%s); it is programmed anew\n", b, ext.c_str(),
                         item->Damage.c_str());
            p.Keys().ClearUndecodableNumbers(slot, b);
            item = LoadKey(p, ext, b);
        }
        if (item->IsLocked())
            throw ChangeRefused("key " + std::to_string(b) + " of " + ext + " is locked (" + Shown(*item) +
                                "): it holds values the program does not represent and is never changed");
        try {
            item->SetFunctionName(function);
        } catch (const std::exception& e) {
            throw ChangeRefused(std::string("cannot give the key the function ") + function + ": " + e.what());
        }
        if (item->IsLocked())
            throw ChangeRefused("the defaults of " + function + " cannot be shown (" + Shown(*item) + ")");
        for (std::size_t i = 3; i < args.size(); ++i) ApplyParam(*item, static_cast<int>(i) - 2, args[i]);
        if (label != o.Extra.end()) {
            std::string text, bad;
            if (!pbx::TryUtf8ToAnsi(label->second, text, &bad))
                throw ChangeRefused("the label '" + TsvField(label->second) + "' cannot be stored: " + pbx::CodePageRefusal(bad));
            if (const std::string why = pbx::ExactTextProblem(text); !why.empty())
                throw ChangeRefused("the label '" + TsvField(label->second) + "' cannot be stored exactly: " + why);
            // Labels exist for keys 1..48 where the PBX has the upper blocks.
            if (!p.Keys().HoldsLabel(b) && !text.empty()) throw ChangeRefused(p.Keys().NoLabelReason(b));
            if (text.size() > 15) throw ChangeRefused("a key label holds at most 15 characters");
            item->SetLabel(text);
        }
        if (!item->IsValid()) {
            std::string bad;
            for (int i = 0; i < 3; ++i)
                if (!item->Params.GetFlag(i))
                    bad += (bad.empty() ? "" : ", ") + ("parameter " + std::to_string(i + 1) + " '" +
                                                         item->GetParam(i) + "'");
            throw ChangeRefused("key " + std::to_string(b) + " of " + ext + " is not valid as " + function +
                                ": " + bad + (bad.find(", ") == std::string::npos ? " is wrong" : " are wrong"));
        }
        try {
            item->Save(ext, p.Keys());
        } catch (const std::exception& e) {
            throw ChangeRefused("key " + std::to_string(b) + " of " + ext + " cannot be stored: " + e.what());
        }
        const int status = p.SendKeys();
        if (status == ExitDone) {
            // The keys are sent: a key that cannot be shown now changes no status.
            try {
                std::printf("%s\n", Row(*LoadKey(p, ext, b)).c_str());
            } catch (const CommandFailed& e) {
                std::fprintf(stderr, "pbxctl: %s\n", e.what());
            }
        }
        return status;
    });
}

// ---- copy-keys FROM TO[,TO...]

// The "To" list as the view reads it: spaces removed, commas as separators,
// empty entries dropped.
std::vector<std::string> TargetList(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += w + ",";
    std::vector<std::string> list;
    std::string current;
    for (char c : text) {
        if (c == ' ') continue;
        if (c == ',' || c == '\r' || c == '\n') {
            if (!current.empty()) list.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return list;
}

int CopyKeys(Session& s) {
    const auto& args = s.Options().Args;
    if (args.size() < 2) throw UsageError("copy-keys FROM TO[,TO...]");
    const std::string& source = args[0];
    std::vector<std::string> targets = TargetList({args.begin() + 1, args.end()});
    if (targets.empty()) throw UsageError("copy-keys needs at least one target extension");
    return Run([&] {
        KeysProgramme p(s);
        p.CheckExtension(source);
        std::vector<std::string> unknown = pbx::UnknownExtensions(p.Registry, targets);
        if (!unknown.empty()) {
            std::string list;
            for (const auto& n : unknown) list += (list.empty() ? "" : ",") + n;
            throw ChangeRefused(pbx::wrongextmsg + list);
        }
        try {
            pbx::CopyButtonsToList(p.Registry, source, targets);
        } catch (const std::exception& e) {
            throw ChangeRefused(std::string("copying the keys failed (nothing was sent): ") + e.what());
        }
        const int status = p.SendKeys();
        if (status == 0) std::printf("Done.\n");
        return status;
    });
}

RegisterCommand regShowKeys("show keys", ShowKeys);
RegisterCommand regSetKey("set-key", SetKey);
RegisterCommand regCopyKeys("copy-keys", CopyKeys);

}  // namespace
}  // namespace pbxctl
