/*
 * Formatter seed: an include guard around an extern "C" block that is opened and closed under
 * #ifdef __cplusplus.
 */
#ifndef G
#define G
#ifdef __cplusplus
extern "C" {
#endif
int a;

int b;
#ifdef __cplusplus
}
#endif
#endif
