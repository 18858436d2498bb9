// Reading a registry file of many keys, and looking up a value in it: the parse and
// every look-up take time in proportion to the file, so 32,000 keys read in well
// under a second. Each iteration writes a fresh file, so that nothing read before is
// reused.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "platform/Registry.h"

namespace {

std::string RegistryText(int Keys) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (int i = 0; i < Keys; ++i) {
    text += "[HKEY_CURRENT_USER\\Software\\Bench\\Key" + std::to_string(i) + "]\r\n";
    text += "\"Path\"=\"C:\\\\Program Files\\\\Bench\\\\" + std::to_string(i) + "\"\r\n";
    text += "\"Count\"=dword:0000002a\r\n\r\n";
  }
  return text;
}

void BM_RegistryReadManyKeys(benchmark::State& State) {
  const int keys = static_cast<int>(State.range(0));
  const std::string text = RegistryText(keys);
  const auto folder = std::filesystem::temp_directory_path() / ("korvel-bench-registry-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  int round = 0;
  for (auto _ : State) {
    State.PauseTiming();
    const std::string file = (folder / ("r" + std::to_string(round++) + ".reg")).string();
    std::ofstream(file, std::ios::binary) << text;
    State.ResumeTiming();
    korvel::TRegistry reg(file);
    // The last key, and every key of the open key's level once.
    if (!reg.OpenKeyReadOnly("\\Software\\Bench\\Key" + std::to_string(keys - 1))) State.SkipWithError("no key");
    benchmark::DoNotOptimize(reg.ReadString("Path"));
    reg.OpenKeyReadOnly("\\Software\\Bench");
    benchmark::DoNotOptimize(reg.GetKeyNames());
    State.PauseTiming();
    std::filesystem::remove(file);
    State.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  State.SetComplexityN(keys);
}
BENCHMARK(BM_RegistryReadManyKeys)->RangeMultiplier(2)->Range(4000, 32000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
