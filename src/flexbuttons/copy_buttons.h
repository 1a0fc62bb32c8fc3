#pragma once
// Copying all keys of one extension to others, through the formatters, so a
// "One touch" or "ISDN service" key gets a dial string slot of its own. The
// copies change the flexible keys and dial strings tables of the registry (the
// working copies while a view edits them); nothing is sent to the PBX.
#include <string>
#include <vector>

#include "tables/table_registry.h"

namespace pbx {

// Copies every key 1..MaxButtons of extension `source` onto extension
// `target`: function, parameters, numbers and label, locked content included.
// Source and target are keys of the same PBX, so a label goes exactly where
// the PBX keeps one: a key without a label (TFlexButtons::HoldsLabel) reads
// none and none is written.
// A target key whose dial string slot no other key refers to gives that slot
// back first. Copying an extension onto itself changes nothing. Throws
// std::runtime_error naming the number when either is no extension.
void CopyButtons(TTableRegistry& tables, const std::string& source, const std::string& target);

// The message before the numbers that are no extensions.
inline constexpr const char* wrongextmsg = "Wrong extension(s): ";

// CopyButtons to every number of the list but the source, in order. Every
// number is checked first: when any is no extension, nothing is copied and
// the error is wrongextmsg followed by them all, joined with ",".
void CopyButtonsToList(TTableRegistry& tables, const std::string& source, const std::vector<std::string>& targets);

// The numbers of the list that are no extension of the extension table, in order.
std::vector<std::string> UnknownExtensions(const TTableRegistry& tables, const std::vector<std::string>& numbers);

}  // namespace pbx
