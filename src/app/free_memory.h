#pragma once
// Gives memory the program has freed back to the system. The C library keeps
// freed memory for later allocations, scattered between blocks still in use;
// after the read of all tables and when a view closes much was freed at once,
// and the program would otherwise go on holding it.
namespace pbx {

void ReturnFreedMemory();

}  // namespace pbx
