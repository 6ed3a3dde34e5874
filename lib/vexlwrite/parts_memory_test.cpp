// The memory of parsed trees: parts outlive their parse and the rest of
// their tree, on any thread, while the pieces freed around them serve later
// parses.
#include "lib/vexlwrite/parts_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lib/vexlwrite/parser.h"

namespace vexlwrite {
namespace {

struct alignas(16) wide {
  uint64_t a = 0, b = 0;
};

TEST(PartsMemory, PartsKeepTheirContentsWhileLaterMakersReuseFreedPieces) {
  std::vector<std::shared_ptr<uint8_t>> kept;
  {
    partsMaker first;
    std::vector<std::shared_ptr<wide>> freed;
    for (int i = 0; i < 20000; ++i) {
      if (i % 1000 == 0) {
        kept.push_back(makePart<uint8_t>(static_cast<uint8_t>(i / 1000)));
      }
      freed.push_back(makePart<wide>(wide{static_cast<uint64_t>(i), ~static_cast<uint64_t>(i)}));
    }
    for (size_t i = 0; i < freed.size(); ++i) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(freed[i].get()) % 16, 0u);
      ASSERT_EQ(freed[i]->a, i);
      ASSERT_EQ(freed[i]->b, ~static_cast<uint64_t>(i));
    }
  }  // the wide parts go with their vector, the kept ones stay
  for (int round = 0; round < 3; ++round) {
    partsMaker later;
    std::vector<std::shared_ptr<wide>> parts;
    for (int i = 0; i < 20000; ++i) {
      parts.push_back(makePart<wide>(wide{~uint64_t{0}, ~uint64_t{0}}));
    }
  }
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(*kept[i], i);
}

TEST(PartsMemory, MakersNest) {
  partsMaker outer;
  auto a = makePart<int>(1);
  std::shared_ptr<int> b;
  {
    partsMaker inner;
    b = makePart<int>(2);
  }
  auto c = makePart<int>(3);  // from the outer maker again
  EXPECT_EQ(*a + *b + *c, 6);
}

TEST(PartsMemory, ListsKeepTheirRoomFromAMakerAndGrowAfterIt) {
  std::vector<Tokens> lists;
  {
    partsMaker maker;
    for (int i = 0; i < 3000; ++i) {
      Tokens t;
      for (int j = 0; j <= i % 5; ++j) t.push_back(NewToken(vexlsyntax::TokenIdent, std::to_string(i) + "." + std::to_string(j)));
      lists.push_back(std::move(t));
    }
  }  // the maker is gone; its pieces stay while room cut from them is held
  for (auto& t : lists) t.push_back(NewToken(vexlsyntax::TokenNewline, "\n"));  // regrown on the heap
  std::thread th([&] {
    for (size_t i = 0; i < lists.size(); ++i) {
      std::string want;
      for (size_t j = 0; j <= i % 5; ++j) want += std::to_string(i) + "." + std::to_string(j);
      ASSERT_EQ(lists[i].Bytes(), want + "\n");
    }
    lists.clear();  // room from pieces and from the heap, freed on another thread
  });
  th.join();
}

TEST(PartsMemory, ABlockKeptAfterItsFileIsEditedAndWrittenOnAnotherThread) {
  std::shared_ptr<Block> kept;
  {
    auto parsed = ParseConfig("a = 1\nb \"x\" {\n  c = var.d\n}\n", "t.vexl", vexl::Pos{1, 1, 0});
    ASSERT_NE(parsed.File, nullptr);
    kept = parsed.File->Body()->Blocks().at(0);
  }  // the file, its body and every other part are gone
  // Parse again so that the freed pieces are in use by another tree.
  auto other = ParseConfig(std::string(2000, '\n') + "z = 2\n", "u.vexl", vexl::Pos{1, 1, 0});
  ASSERT_NE(other.File, nullptr);
  std::string got;
  std::thread t([&] {
    kept->Body()->GetAttribute("c")->Expr()->RenameVariablePrefix({"var"}, {"local"});
    got = kept->BuildTokens({}).Bytes();
    kept.reset();  // the last parts of the first parse, freed here
  });
  t.join();
  EXPECT_EQ(got, "b \"x\" {\n  c = local.d\n}\n");
}

}  // namespace
}  // namespace vexlwrite
