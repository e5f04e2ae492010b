// Handling of math-library errors. While the check flag is set, a domain
// error (an argument outside a function's domain, such as acos(2)) is thrown
// as the int 1, which the geodetic range check catches; with the flag clear
// the library's default result (NaN as a rule) stands and nothing is thrown.
//
// The C library reports such errors through the floating-point exception
// flags rather than a callback, so a guarded computation is bracketed:
// ClearMathErrors() before it, CheckMathErrors() after it.
#pragma once

// Kinds of math-library error.
enum class MathErrorKind { Domain = 1, Singularity, Overflow, Underflow, TotalLoss, PartialLoss };

// The process-wide check flag, clear at start-up; meant to be set and
// cleared around one short computation on one thread.
void SetMathErrorCheckFlag(bool on);
bool MathErrorCheckFlag();

// The program's handler: a domain error is handled (returns 1; throws the
// int 1 first when the flag is set); every other kind is left to the
// library's own handling (returns 0).
int HandleMathError(MathErrorKind kind);

// Forgets floating-point errors raised so far on this thread.
void ClearMathErrors();

// Hands the floating-point errors raised since ClearMathErrors() to
// HandleMathError and clears them; an invalid operation is a domain error.
void CheckMathErrors();
