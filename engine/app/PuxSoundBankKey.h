// The key the sound banks are built with. It lives in a header of its own so that the bank tool
// can take it as its default without linking the application shell. Never logged.
#pragma once

inline constexpr const char* PuxSoundDefaultBankKey = "mvtqlrgfajdwpechnkuysoiqzb4e7w2x";
