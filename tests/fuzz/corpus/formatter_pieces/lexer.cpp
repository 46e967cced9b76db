// clang-format off
int x;
// clang-format on

const char* r = R"d(

)d";

#define M(a) \
  a

int y = 1'000;
