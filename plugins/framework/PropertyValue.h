#pragma once

class QVariant;

// Reading effect property values. They come from project files, which a user may have edited or a
// disk damaged, so a value may be missing, of the wrong type or out of range: a kernel must never
// receive a number that turns its colours into infinities or NaN.
namespace PropertyValue {

// The value as a number limited to minimum..maximum; fallback when it is missing, not a number or
// not finite.
double number(const QVariant &value, double fallback, double minimum, double maximum);

} // namespace PropertyValue
