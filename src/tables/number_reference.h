#pragma once
// The number reference: the 4-byte form in which PBX records refer to a
// directory number.
//   00 c1 c2 e   a number of plan entry e+1: its leading digits, then the
//                trailing characters c1 c2 (0xFF where none)
//   11 00 hi lo  the number of extension record hi·256+lo
//   other        no number (FF FF FF FF)
#include <string>

#include "link/byte_string.h"

namespace pbx {

class TFlexNumber;
class TMainExtParameters;

constexpr int NumberRefSize = 4;
constexpr uint8_t RefPlan = 0x00;
constexpr uint8_t RefExtension = 0x11;
constexpr uint8_t RefNone = 0xFF;

// Decodes 4 bytes. A reference to an extension record is followed one step:
// when that record itself holds a reference the number is not decodable, so
// cycles in PBX data end. `ext` may be null (references are then not decodable).
bool DecodeNumberRef(const ByteString& ref, const TMainExtParameters* ext, const TFlexNumber& flex,
                     std::string& text);
// Decoding with the reference step already taken (`followReference` false).
bool DecodeNumberRef(const ByteString& ref, const TMainExtParameters* ext, const TFlexNumber& flex,
                     std::string& text, bool followReference);

// The plan form. Fails when no plan entry takes the number, and when its
// trailing part is longer than the two characters the form can hold.
bool EncodeNumberDirect(const std::string& text, const TFlexNumber& flex, ByteString& ref);
// The extension form of the record holding the number; FF FF FF FF and false
// when no extension holds it.
bool EncodeExtensionRef(const std::string& text, const TMainExtParameters& ext, const TFlexNumber& flex,
                        ByteString& ref);

}  // namespace pbx
