// Runtime strings. Every string literal the runtime uses as an object (class and selector names
// among them) is interned through KZStringGetConstantString.
#pragma once

struct KZString;

// The interned constant string with the given text (NULL counts as the empty text), made when
// absent and create is set; static, never freed. The text must live as long as the process.
KZString* KZStringGetConstantString(const char* text, bool create);
