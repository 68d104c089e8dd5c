// The plain run of a fuzz target, for the normal build's tests: LLVMFuzzerTestOneInput over a
// fixed number of random inputs from a fixed seed (the first argument; 2000 unless given). A
// fault shows as it would under the fuzzer: a crash, or a sanitizer's report in the sanitized
// build. The long runs are the fuzzer's own (./build.sh fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  std::mt19937 random(20261220);
  std::vector<uint8_t> input;
  for (long run = 0; run < runs; ++run) {
    // Mostly short inputs, now and then a long one.
    const size_t size = run % 16 == 0 ? random() % 65536 : random() % 512;
    input.resize(size);
    for (uint8_t& byte : input) byte = static_cast<uint8_t>(random());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%ld random inputs, no fault\n", runs);
  return 0;
}
