#pragma once
// Whether a code page can hold the PBX's names. The PBX stores one byte per
// character in its name fields, so only a single-byte table serves: every
// byte one character (or none, for bytes the table leaves undefined), and
// every character written back as one byte.
#include <cstddef>
#include <string>

namespace pbx {

// Empty when `name` is a single-byte code page the system knows; else why not, as
// a sentence for the user ("'UTF-16' is no single-byte code page: ...").
std::string SingleByteCodePageProblem(const std::string& name);

// Why the PBX's name fields cannot hold a UTF-8 text in the code page
// `codePage`: the first character that code page has no byte for ("the code
// page CP1252 has no character 'Ł'"), or "the text is not valid UTF-8".
// Empty when every character has its byte. Names, labels and numbers of
// every view and of pbxctl are checked with it, typed, pasted or loaded.
std::string CodePageTextProblem(const std::string& utf8, const std::string& codePage);
// The same in the code page the tables use (AnsiCodePage()).
std::string CodePageTextProblem(const std::string& utf8);

// Characters in a UTF-8 text (its bytes that do not continue a sequence):
// the bytes the text takes in a single-byte code page.
std::size_t Utf8Characters(const std::string& text);

}  // namespace pbx
