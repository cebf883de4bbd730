#pragma once

namespace Larkspur
{
/** a == b, said on purpose. Switch and choice values are whole numbers held in floats, and a
    cached input is compared with the new one to see whether it changed: in both, exact equality
    is the question, which the framework's float-equality warning cannot tell from a mistake. */
template <typename Number>
constexpr bool exactlyEqual (Number a, Number b)
{
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
    return a == b;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}
} // namespace Larkspur
