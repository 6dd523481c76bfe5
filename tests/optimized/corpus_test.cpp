// Every corpus profile that opens and makes a transform with sRGB, in either direction, also
// optimizes and applies without a fault (the sanitizers watch), or fails with a code.
#include <filesystem>

#include "optimized/optimized_selection.h"
#include "optimized_fixture.h"
#include "runtime/qor_exception.h"

namespace {

class CorpusOptimized : public OptimizedTest {};

TEST_F(CorpusOptimized, EveryProfileThatMakesATransformOptimizesAndApplies) {
  const std::filesystem::path corpus(QOR_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  uint32_t optimized = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    const std::string path = entry.path().string();
    for (bool fromSRGB : {false, true}) {
      try {
        QORRef<QORTransform> exact(fromSRGB ? Exact(kSRGB, path.c_str()) : Exact(path.c_str(), kSRGB));
        if (exact.Get() == nullptr) continue;
        QORRef<QORTransform> fast(NewOptimizedTransform(exact.Get(), 1));
        if (fast.Get() == exact.Get()) continue;
        ++optimized;
        std::vector<uint8_t> in(8 * 4096), out(8 * 4096);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 2654435761u >> 9);
        fast->ApplyBuffer(in.data(), out.data(), 4096, fast->nativeInputs[0], fast->nativeOutputs[0], 0);
      } catch (const QORException&) {
        // Refused: a code, as for the exact transform.
      }
    }
  }
  EXPECT_GT(optimized, 5u);
}

}  // namespace
