// Counts every call of the global operator new in the benchmark programs, whoever makes it: the
// library's own objects go through the library's heap (counted by the simulation), so this
// catches any other allocation that a code path makes.
#pragma once

namespace ardune::bench {

long OperatorNewCalls();

}  // namespace ardune::bench
