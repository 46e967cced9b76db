/*
 * Formatter seed: an #if/#elif/#else chain inside a namespace, a lambda called in place, and an
 * empty class.
 */
namespace a {
#if X // c
int f() { return [](){ return 1; }(); }

#elif Y
int g();

#else
int h();
#endif

class C {

};
}
