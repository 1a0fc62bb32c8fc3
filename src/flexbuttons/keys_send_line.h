#pragma once
// The keys view's line after "Send to PBX". It says what the PBX is known to
// hold: the keys counted are those it acknowledged or a read-back showed
// stored, and a send whose outcome nobody knows is said to be unknown, never
// "not sent".
#include <string>

#include "programme/write_outcome.h"

namespace pbx {

// `storedKeys`: the keys the send is known to have changed; `table`: the
// table whose write did not go through ("Flex buttons", "Dial strings");
// `failure`: what went wrong, as OutcomeText says it; `time`: "14:02".
//   AllStored:     "Flex buttons: 1 changed key sent to the PBX at 14:02."
//   NothingStored: "Flex buttons: not sent at 14:02: the PBX did not take the data (...). ..."
//   Partly:        "Flex buttons: partly sent at 14:02: 2 changed keys stored, the others not (...). ..."
//   Unknown:       "Flex buttons: outcome unknown after the send at 14:02 (...). ..."
std::string KeysSendLine(TSendState state, int storedKeys, const std::string& table, const std::string& failure,
                         const std::string& time);

}  // namespace pbx
