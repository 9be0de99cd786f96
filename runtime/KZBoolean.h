// KZBoolean: the two static boolean singletons. A boolean is a KZNumber holding one int8_t, so
// every numeric operation (comparison, copies, conversions) applies to it.
#pragma once

struct KZClass;
struct KZNumber;

KZClass* KZBooleanClass();
// The singletons (borrowed, static, never counted). The first access of either fills in the
// class and the encoding of both.
KZNumber* KZTrue();
KZNumber* KZFalse();
