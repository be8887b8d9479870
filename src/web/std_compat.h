// Included before every source of the WebAssembly build: the standard
// library Emscripten 3.1.6 ships predates std::bit_cast, which the
// compiler itself already offers as a built-in.
#pragma once

#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
[[nodiscard]] constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
