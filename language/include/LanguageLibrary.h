// The one entry point of a language library ("Deutsch.Dll", "Englisch.Dll"): the text of a number from
// its string table, in UTF-8.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Copies the text of `number` into `buffer` (at most bufferSize - 1 bytes, never a split character,
// always zero-terminated when bufferSize > 0) and returns the number of bytes copied; 0 when the library
// has no text for the number.
int LanguageText(unsigned int number, char* buffer, int bufferSize);
typedef int (*LanguageTextFn)(unsigned int number, char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif
