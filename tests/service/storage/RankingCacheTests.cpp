// The ranking cache must never hand out rows read before a result that has since been stored.

#include "RankingCache.h"

#include <gtest/gtest.h>

namespace zv::server {
namespace {

RankingCache::Rows rows_named(const std::string& name) {
    RankingRow row;
    row.player_name = name;
    return std::make_shared<const std::vector<RankingRow>>(std::vector<RankingRow>{row});
}

TEST(RankingCache, KeepsEachRankingApartUntilAResultIsStored) {
    RankingCache cache;
    const auto generation = cache.generation();
    cache.store(RankingOrder::score, std::nullopt, 50, generation, rows_named("all"));
    cache.store(RankingOrder::score, 3, 50, generation, rows_named("stage 3"));
    EXPECT_EQ(cache.find(RankingOrder::score, std::nullopt, 50)->front().player_name, "all");
    EXPECT_EQ(cache.find(RankingOrder::score, 3, 50)->front().player_name, "stage 3");
    EXPECT_EQ(cache.find(RankingOrder::lpm, std::nullopt, 50), nullptr);
    EXPECT_EQ(cache.find(RankingOrder::score, std::nullopt, 10), nullptr);

    cache.invalidate();
    EXPECT_EQ(cache.find(RankingOrder::score, std::nullopt, 50), nullptr);
    EXPECT_EQ(cache.find(RankingOrder::score, 3, 50), nullptr);
}

TEST(RankingCache, DropsRowsReadBeforeAResultCommittedDuringTheRead) {
    RankingCache cache;
    const auto noted = cache.generation();  // a reader starts its query...
    cache.invalidate();                     // ...a result commits meanwhile...
    cache.store(RankingOrder::score, std::nullopt, 50, noted, rows_named("stale"));  // ...and it returns
    EXPECT_EQ(cache.find(RankingOrder::score, std::nullopt, 50), nullptr);
}

TEST(RankingCache, StaysBoundedWhenAskedForManyRankings) {
    RankingCache cache;
    for (int limit = 1; limit <= static_cast<int>(RankingCache::MAX_ENTRIES) * 3; ++limit) {
        cache.store(RankingOrder::accuracy, 1, limit, cache.generation(), rows_named("x"));
    }
    int kept = 0;
    for (int limit = 1; limit <= static_cast<int>(RankingCache::MAX_ENTRIES) * 3; ++limit) {
        kept += cache.find(RankingOrder::accuracy, 1, limit) != nullptr ? 1 : 0;
    }
    EXPECT_LE(kept, static_cast<int>(RankingCache::MAX_ENTRIES));
    EXPECT_NE(cache.find(RankingOrder::accuracy, 1, static_cast<int>(RankingCache::MAX_ENTRIES) * 3), nullptr);
}

}  // namespace
}  // namespace zv::server
