// The world table's storage: the same cases against the SQLite file and
// the PostgreSQL database (the latter in a cluster of the test's own,
// tests/server/PgCluster.h; skipped without one unless CI=true).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "server/PgCluster.h"
#include "server/Store.h"
#include "server/store/TableStore.h"

namespace {

using server::AddOutcome;
using server::ReplayEntry;
using server::ScoreRow;
using server::Store;
using server::StoredResult;
using Rows = std::vector<std::vector<std::string>>;

std::string Id(uint64_t n) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n * 2654435761ULL));
    return text;
}

std::string DateAt(int second) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-%02dT%02d:%02d:%02dZ", 1 + second / 86400 % 28, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return text;
}

ReplayEntry Entry(uint64_t n, int difficulty, int second, std::vector<int> scores) {
    ReplayEntry e;
    e.id = Id(n);
    e.difficulty = difficulty;
    e.date = DateAt(second);
    e.bytes = std::string("VCR\0", 4) + e.id + std::string(1, '\xff') + std::to_string(n);
    for (size_t i = 0; i < scores.size(); ++i) {
        StoredResult r;
        r.player = static_cast<int32_t>(i + 1);
        r.name = "P" + std::to_string(n) + "-" + std::to_string(i + 1) + " <b>&";
        r.score = scores[i];
        r.level = 1 + scores[i] % 20;
        r.length = 3 + scores[i] % 50;
        r.ship = static_cast<int32_t>(i);
        e.results.push_back(r);
    }
    return e;
}

// ---- the two kinds -------------------------------------------------------------

struct SqliteKind {
    std::filesystem::path folder;
    std::string where;
    bool Setup(std::string*) {
        char name[] = "/tmp/voidcrawl-storetest.XXXXXX";
        folder = mkdtemp(name);
        where = (folder / "world.sqlite").string();
        return true;
    }
    ~SqliteKind() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    bool Raw(const std::string& sql, Rows* rows, std::string* error) const {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2(where.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
        char* words = nullptr;
        ok = ok && sqlite3_exec(
                       db, sql.c_str(),
                       [](void* out, int n, char** values, char**) {
                           if (out) {
                               std::vector<std::string> row;
                               for (int i = 0; i < n; ++i) row.push_back(values[i] ? values[i] : "");
                               static_cast<Rows*>(out)->push_back(row);
                           }
                           return 0;
                       },
                       rows, &words) == SQLITE_OK;
        if (!ok) *error = words ? words : sqlite3_errmsg(db);
        sqlite3_free(words);
        sqlite3_close(db);
        return ok;
    }
    // Everything a refusal must leave as it was: the file's bytes.
    std::string Snapshot() const {
        std::ifstream in(where, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct PgKind {
    std::string where;
    bool Setup(std::string* why) {
        testpg::PgCluster& cluster = testpg::PgCluster::Get();
        if (!cluster.Available()) {
            *why = cluster.Why();
            return false;
        }
        return cluster.CreateDatabase(&where, why);
    }
    bool Raw(const std::string& sql, Rows* rows, std::string* error) const {
        PGconn* c = PQconnectdb(where.c_str());
        bool ok = PQstatus(c) == CONNECTION_OK;
        if (!ok) *error = PQerrorMessage(c);
        PGresult* r = ok ? PQexec(c, sql.c_str()) : nullptr;
        if (ok) {
            ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            if (!ok) *error = PQresultErrorMessage(r);
            for (int i = 0; ok && rows && i < PQntuples(r); ++i) {
                std::vector<std::string> row;
                for (int j = 0; j < PQnfields(r); ++j) row.push_back(PQgetvalue(r, i, j));
                rows->push_back(row);
            }
        }
        PQclear(r);
        PQfinish(c);
        return ok;
    }
    // Every table of the database with its rows, as text.
    std::string Snapshot() const {
        Rows tables;
        std::string error, out;
        Raw("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1", &tables,
            &error);
        for (const auto& t : tables) {
            Rows rows;
            Raw("SELECT * FROM " + t[0] + " ORDER BY 1", &rows, &error);
            out += t[0] + ":";
            for (const auto& r : rows)
                for (const auto& v : r) out += v + ",";
            out += "\n";
        }
        return out;
    }
};

// ---- the cases -------------------------------------------------------------

template <typename Kind>
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!kind.Setup(&why)) {
            if (testpg::OnCi()) FAIL() << "CI=true and no PostgreSQL: " << why;
            GTEST_SKIP() << "no PostgreSQL cluster here (" << why << "); CI=true makes this a failure";
        }
    }

    std::unique_ptr<Store> Open() {
        std::string error;
        std::unique_ptr<Store> s = server::OpenStore(kind.where, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }

    int64_t Count(const std::string& sql) {
        Rows rows;
        std::string error;
        EXPECT_TRUE(kind.Raw(sql, &rows, &error)) << error;
        return rows.empty() ? -1 : std::stoll(rows[0][0]);
    }

    // The whole table of a difficulty, page by page.
    std::vector<ScoreRow> All(Store& s, int difficulty, int64_t* entries) {
        std::vector<ScoreRow> all, page;
        std::string error;
        for (int64_t offset = 0;; offset += 100) {
            EXPECT_TRUE(s.Scores(difficulty, 100, offset, &page, entries, &error)) << error;
            all.insert(all.end(), page.begin(), page.end());
            if (page.size() < 100) break;
        }
        return all;
    }

    Kind kind;
};

TYPED_TEST_SUITE_P(StoreTest);

TYPED_TEST_P(StoreTest, AddsRanksAndPagesOneDifficulty) {
    auto s = this->Open();
    ASSERT_TRUE(s);
    std::string error;
    ASSERT_EQ(s->Add(Entry(1, 1, 10, {500}), &error), AddOutcome::Added) << error;
    ASSERT_EQ(s->Add(Entry(2, 1, 11, {900}), &error), AddOutcome::Added) << error;
    ASSERT_EQ(s->Add(Entry(3, 1, 12, {100}), &error), AddOutcome::Added) << error;
    ASSERT_EQ(s->Add(Entry(4, 0, 13, {5000}), &error), AddOutcome::Added) << error;  // another table

    std::vector<int64_t> ranks;
    int64_t entries = 0;
    ASSERT_TRUE(s->Ranks(Id(1), &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, std::vector<int64_t>{2});
    EXPECT_EQ(entries, 3);
    ASSERT_TRUE(s->Ranks(Id(4), &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, std::vector<int64_t>{1});
    EXPECT_EQ(entries, 1);

    std::vector<ScoreRow> rows;
    ASSERT_TRUE(s->Scores(1, 10, 0, &rows, &entries, &error)) << error;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(rows[0].replay, Id(2));
    EXPECT_EQ(rows[0].score, 900);
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[0].name, "P2-1 <b>&");  // stored as given, markup and all
    EXPECT_EQ(rows[0].level, 1 + 900 % 20);
    EXPECT_EQ(rows[0].length, 3 + 900 % 50);
    EXPECT_EQ(rows[0].date, DateAt(11));
    EXPECT_EQ(rows[0].player, 1);
    EXPECT_EQ(rows[1].replay, Id(1));
    EXPECT_EQ(rows[2].replay, Id(3));
    EXPECT_EQ(rows[2].rank, 3);

    ASSERT_TRUE(s->Scores(1, 2, 1, &rows, &entries, &error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rank, 2);
    EXPECT_EQ(rows[1].replay, Id(3));
    ASSERT_TRUE(s->Scores(1, 10, 3, &rows, &entries, &error)) << error;
    EXPECT_TRUE(rows.empty());
    ASSERT_TRUE(s->Scores(2, 10, 0, &rows, &entries, &error)) << error;  // an empty table
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(entries, 0);
    EXPECT_FALSE(s->Scores(1, 10, -1, &rows, &entries, &error));

    std::string bytes;
    int32_t difficulty = -1;
    ASSERT_TRUE(s->Replay(Id(3), &bytes, &difficulty, &error)) << error;
    EXPECT_EQ(bytes, Entry(3, 1, 12, {100}).bytes);  // binary, zero byte and all
    EXPECT_EQ(difficulty, 1);
    EXPECT_TRUE(s->Healthy(&error)) << error;
}

TYPED_TEST_P(StoreTest, AnUnknownReplayIsNoErrorButNotFound) {
    auto s = this->Open();
    ASSERT_TRUE(s);
    std::string error = "stale";
    std::vector<int64_t> ranks;
    int64_t entries = 0;
    EXPECT_FALSE(s->Ranks(Id(77), &ranks, &entries, &error));
    EXPECT_EQ(error, "");
    std::vector<ScoreRow> rows;
    error = "stale";
    EXPECT_FALSE(s->Around(Id(77), 2, 2, &rows, &error));
    EXPECT_EQ(error, "");
    std::string bytes;
    int32_t difficulty = 0;
    error = "stale";
    EXPECT_FALSE(s->Replay("x' OR '1'='1", &bytes, &difficulty, &error));
    EXPECT_EQ(error, "");
}

TYPED_TEST_P(StoreTest, TiesGoToTheEarlierThenTheLowerIdThenPlayerOne) {
    auto s = this->Open();
    ASSERT_TRUE(s);
    std::string error;
    // All 700: a later one, an earlier one, two at one second (ids decide),
    // and a two-player game with both at 700.
    ReplayEntry late = Entry(10, 2, 50, {700});
    ReplayEntry early = Entry(11, 2, 20, {700});
    ReplayEntry sameA = Entry(12, 2, 30, {700}), sameB = Entry(13, 2, 30, {700});
    sameA.id = "00000000000000bb";
    sameB.id = "00000000000000aa";
    ReplayEntry pair = Entry(14, 2, 40, {700, 700});
    for (const ReplayEntry* e : {&late, &early, &sameA, &sameB, &pair})
        ASSERT_EQ(s->Add(*e, &error), AddOutcome::Added) << error;

    std::vector<ScoreRow> rows;
    int64_t entries = 0;
    ASSERT_TRUE(s->Scores(2, 100, 0, &rows, &entries, &error)) << error;
    ASSERT_EQ(rows.size(), 6u);
    const std::vector<std::pair<std::string, int>> expected = {{early.id, 1}, {sameB.id, 1}, {sameA.id, 1},
                                                               {pair.id, 1},  {pair.id, 2},  {late.id, 1}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].replay, expected[i].first) << i;
        EXPECT_EQ(rows[i].player, expected[i].second) << i;
        EXPECT_EQ(rows[i].rank, static_cast<int64_t>(i + 1));
    }
    std::vector<int64_t> ranks;
    ASSERT_TRUE(s->Ranks(pair.id, &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(entries, 6);
}

TYPED_TEST_P(StoreTest, TwoPlayersAreRankedEachAndAroundCentresOnTheBetter) {
    auto s = this->Open();
    ASSERT_TRUE(s);
    std::string error;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(s->Add(Entry(i, 0, i, {1000 - 100 * i}), &error), AddOutcome::Added);
    // Player 2 scores 650 (rank 5 among 1000..100), player 1 scores 150.
    ASSERT_EQ(s->Add(Entry(50, 0, 100, {150, 650}), &error), AddOutcome::Added) << error;
    std::vector<int64_t> ranks;
    int64_t entries = 0;
    ASSERT_TRUE(s->Ranks(Id(50), &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, (std::vector<int64_t>{11, 5}));
    EXPECT_EQ(entries, 12);

    std::vector<ScoreRow> rows;
    ASSERT_TRUE(s->Around(Id(50), 2, 3, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].rank, 3);
    EXPECT_EQ(rows[2].replay, Id(50));
    EXPECT_EQ(rows[2].player, 2);
    EXPECT_EQ(rows[2].score, 650);
    EXPECT_EQ(rows[5].rank, 8);

    // At the top and the bottom the window is cut, never shifted.
    ASSERT_TRUE(s->Around(Id(0), 2, 1, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].replay, Id(0));
    EXPECT_EQ(rows[0].rank, 1);
    ASSERT_TRUE(s->Around(Id(9), 1, 4, &rows, &error)) << error;  // 100: the last
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].score, 150);
    EXPECT_EQ(rows[1].replay, Id(9));
    EXPECT_EQ(rows[1].rank, 12);
    ASSERT_TRUE(s->Around(Id(9), 0, 0, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(s->Around(Id(9), -1, 0, &rows, &error));
}

TYPED_TEST_P(StoreTest, TheSameReplayTwiceIsOneEntry) {
    auto s = this->Open();
    ASSERT_TRUE(s);
    std::string error;
    ReplayEntry e = Entry(5, 1, 5, {300, 200});
    ASSERT_EQ(s->Add(e, &error), AddOutcome::Added) << error;
    // A second time, even claiming other results: nothing new is written.
    ReplayEntry again = e;
    again.results[0].score = 999999;
    again.date = DateAt(99);
    EXPECT_EQ(s->Add(again, &error), AddOutcome::AlreadyThere) << error;
    std::vector<ScoreRow> rows;
    int64_t entries = 0;
    ASSERT_TRUE(s->Scores(1, 100, 0, &rows, &entries, &error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(rows[0].score, 300);
    EXPECT_EQ(rows[0].date, DateAt(5));
    EXPECT_EQ(this->Count("SELECT COUNT(*) FROM replays"), 1);

    // What is not a whole replay is refused before anything is written.
    ReplayEntry none = Entry(6, 1, 6, {});
    EXPECT_EQ(s->Add(none, &error), AddOutcome::Failed);
    ReplayEntry disordered = Entry(7, 1, 7, {1, 2});
    disordered.results[0].player = 2;
    EXPECT_EQ(s->Add(disordered, &error), AddOutcome::Failed);
    EXPECT_EQ(this->Count("SELECT COUNT(*) FROM replays"), 1);
}

// Many entries with many ties in three tables: every page, deep or not,
// every rank and every window agree with one order worked out here.
TYPED_TEST_P(StoreTest, PagesRanksAndWindowsAgreeDeepIntoATable) {
    std::string error;
    std::string where = this->kind.where;
    std::unique_ptr<server::TableStore> s = server::OpenTableStore(where, &error);
    ASSERT_TRUE(s) << error;
    struct Expected {
        int score, second;
        std::string id;
        int player;
    };
    std::map<int, std::vector<Expected>> tables;
    std::mt19937 random(34);
    // Scores over several of the summary's bands, many on a band's edges.
    const int edges[] = {0, 255, 256, 511, 512, 767, 768};
    auto score = [&] {
        return random() % 2 ? static_cast<int>(random() % 30) * 37 : edges[random() % std::size(edges)];
    };
    std::vector<ReplayEntry> batch;
    for (int n = 0; n < 700; ++n) {
        const int difficulty = static_cast<int>(random() % 3);
        const int second = static_cast<int>(random() % 40);  // many at one second
        std::vector<int> scores = {score()};
        if (random() % 4 == 0) scores.push_back(score());
        batch.push_back(Entry(1000 + n, difficulty, second, scores));
        for (size_t p = 0; p < scores.size(); ++p)
            tables[difficulty].push_back({scores[p], second, batch.back().id, static_cast<int>(p + 1)});
    }
    int64_t added = 0;
    ASSERT_TRUE(s->AddMany({batch.begin(), batch.begin() + 600}, &added, &error)) << error;
    EXPECT_EQ(added, 600);
    for (size_t i = 600; i < batch.size(); ++i) ASSERT_EQ(s->Add(batch[i], &error), AddOutcome::Added) << error;
    ASSERT_TRUE(s->AddMany({batch.begin(), batch.begin() + 3}, &added, &error)) << error;
    EXPECT_EQ(added, 0);

    for (auto& [difficulty, expected] : tables) {
        std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
            if (a.score != b.score) return a.score > b.score;
            if (a.second != b.second) return DateAt(a.second) < DateAt(b.second);
            if (a.id != b.id) return a.id < b.id;
            return a.player < b.player;
        });
        const int64_t size = static_cast<int64_t>(expected.size());
        ASSERT_GT(size, server::TableStore::kDirectOffset + 20);
        std::vector<ScoreRow> rows;
        int64_t entries = 0;
        for (int64_t offset :
             {int64_t{0}, int64_t{1}, server::TableStore::kDirectOffset - 1, server::TableStore::kDirectOffset,
              server::TableStore::kDirectOffset + 7, size - 3, size, size + 50}) {
            ASSERT_TRUE(s->Scores(difficulty, 10, offset, &rows, &entries, &error)) << error;
            EXPECT_EQ(entries, size);
            ASSERT_EQ(static_cast<int64_t>(rows.size()), std::clamp<int64_t>(size - offset, 0, 10)) << offset;
            for (size_t i = 0; i < rows.size(); ++i) {
                const Expected& x = expected[static_cast<size_t>(offset) + i];
                EXPECT_EQ(rows[i].rank, offset + 1 + static_cast<int64_t>(i));
                EXPECT_EQ(rows[i].replay, x.id) << "offset " << offset << " row " << i;
                EXPECT_EQ(rows[i].player, x.player);
                EXPECT_EQ(rows[i].score, x.score);
            }
        }
        std::map<std::string, std::vector<int64_t>> ranks;
        for (size_t i = 0; i < expected.size(); ++i) ranks[expected[i].id].push_back(static_cast<int64_t>(i + 1));
        int checked = 0;
        for (auto& [id, want] : ranks) {
            if (checked++ % 3) continue;  // a third of them is plenty
            std::vector<int64_t> got;
            ASSERT_TRUE(s->Ranks(id, &got, &entries, &error)) << error;
            // In player order; a pair's ranks were collected in table order.
            std::vector<int64_t> sorted = got;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, want) << id;
            std::vector<ScoreRow> window;
            ASSERT_TRUE(s->Around(id, 3, 2, &window, &error)) << error;
            const int64_t best = want[0];
            const int64_t first = std::max<int64_t>(1, best - 3), last = std::min<int64_t>(size, best + 2);
            ASSERT_EQ(static_cast<int64_t>(window.size()), last - first + 1) << id;
            EXPECT_EQ(window.front().rank, first);
            EXPECT_EQ(window[static_cast<size_t>(best - first)].replay, id);
        }
    }
}

// A file of the first schema (no index, no summaries), as an older server
// left it: opened, it is brought to this version with its entries ranked.
TYPED_TEST_P(StoreTest, AnOlderSchemaIsMigratedWithItsEntries) {
    const bool pg = this->kind.where.rfind("postgresql://", 0) == 0;
    const std::string text = pg ? "TEXT COLLATE \"C\"" : "TEXT", blob = pg ? "BYTEA" : "BLOB";
    const std::string bytes = pg ? "'\\x0102'::bytea" : "x'0102'";
    std::string error;
    ASSERT_TRUE(this->kind.Raw(
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version (version) VALUES (1);"
        "CREATE TABLE replays (id " +
            text + " PRIMARY KEY, difficulty INTEGER NOT NULL, recorded " + text + " NOT NULL, bytes " + blob +
            " NOT NULL);"
            "CREATE TABLE entries (replay " +
            text +
            " NOT NULL REFERENCES replays (id), player INTEGER NOT NULL, "
            "difficulty INTEGER NOT NULL, recorded " +
            text + " NOT NULL, name " + text +
            " NOT NULL, "
            "score INTEGER NOT NULL, level INTEGER NOT NULL, length INTEGER NOT NULL, ship INTEGER NOT NULL, "
            "PRIMARY KEY (replay, player));"
            "INSERT INTO replays VALUES ('00000000000000a1', 1, '2026-01-01T00:00:00Z', " +
            bytes +
            ");"
            "INSERT INTO replays VALUES ('00000000000000a2', 1, '2026-01-02T00:00:00Z', " +
            bytes +
            ");"
            "INSERT INTO entries VALUES ('00000000000000a1', 1, 1, '2026-01-01T00:00:00Z', 'OLD', 400, 3, 9, 0);"
            "INSERT INTO entries VALUES ('00000000000000a1', 2, 1, '2026-01-01T00:00:00Z', 'OLDER', 800, 4, 9, 1);"
            "INSERT INTO entries VALUES ('00000000000000a2', 1, 1, '2026-01-02T00:00:00Z', 'NEW', 600, 3, 9, 0);",
        nullptr, &error))
        << error;
    std::unique_ptr<server::TableStore> s = server::OpenTableStore(this->kind.where, &error);
    ASSERT_TRUE(s) << error;
    int version = 0;
    ASSERT_TRUE(s->SchemaVersion(&version, &error)) << error;
    EXPECT_EQ(version, server::kStoreSchemaVersion);
    std::vector<int64_t> ranks;
    int64_t entries = 0;
    ASSERT_TRUE(s->Ranks("00000000000000a1", &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, (std::vector<int64_t>{3, 1}));
    EXPECT_EQ(entries, 3);
    ASSERT_EQ(s->Add(Entry(1, 1, 1, {700}), &error), AddOutcome::Added) << error;
    ASSERT_TRUE(s->Ranks("00000000000000a2", &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, (std::vector<int64_t>{3}));
    EXPECT_EQ(entries, 4);
    s.reset();
    // Opening it again migrates nothing and loses nothing.
    s = server::OpenTableStore(this->kind.where, &error);
    ASSERT_TRUE(s) << error;
    std::vector<ScoreRow> rows;
    ASSERT_TRUE(s->Scores(1, 10, 0, &rows, &entries, &error)) << error;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "OLDER");
    EXPECT_EQ(rows[3].name, "OLD");
}

TYPED_TEST_P(StoreTest, ANewerSchemaIsRefusedUntouched) {
    {
        auto s = this->Open();
        ASSERT_TRUE(s);
        std::string error;
        ASSERT_EQ(s->Add(Entry(1, 0, 1, {10}), &error), AddOutcome::Added) << error;
    }
    std::string error;
    ASSERT_TRUE(this->kind.Raw("UPDATE schema_version SET version = " + std::to_string(server::kStoreSchemaVersion + 1),
                               nullptr, &error))
        << error;
    const std::string before = this->kind.Snapshot();
    ASSERT_FALSE(before.empty());
    EXPECT_FALSE(server::OpenStore(this->kind.where, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_EQ(this->kind.Snapshot(), before);
}

TYPED_TEST_P(StoreTest, AnotherProgramsTablesAreRefusedUntouched) {
    std::string error;
    ASSERT_TRUE(this->kind.Raw("CREATE TABLE entries (who TEXT, what TEXT); INSERT INTO entries VALUES ('a', 'b')",
                               nullptr, &error))
        << error;
    const std::string before = this->kind.Snapshot();
    EXPECT_FALSE(server::OpenStore(this->kind.where, &error));
    EXPECT_NE(error.find("another program"), std::string::npos) << error;
    EXPECT_EQ(this->kind.Snapshot(), before);
}

TYPED_TEST_P(StoreTest, TwoStoresOnOneDatabaseSeeEachOthersAdds) {
    auto a = this->Open(), b = this->Open();
    ASSERT_TRUE(a && b);
    std::string error;
    ASSERT_EQ(a->Add(Entry(1, 1, 1, {100}), &error), AddOutcome::Added) << error;
    std::vector<int64_t> ranks;
    int64_t entries = 0;
    ASSERT_TRUE(b->Ranks(Id(1), &ranks, &entries, &error)) << error;
    EXPECT_EQ(ranks, std::vector<int64_t>{1});
    ASSERT_EQ(b->Add(Entry(2, 1, 2, {200}), &error), AddOutcome::Added) << error;
    ASSERT_TRUE(a->Ranks(Id(1), &ranks, &entries, &error)) << error;  // ranked again, not remembered
    EXPECT_EQ(ranks, std::vector<int64_t>{2});
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(a->Add(Entry(2, 1, 2, {200}), &error), AddOutcome::AlreadyThere);
    std::vector<ScoreRow> rows;
    ASSERT_TRUE(a->Scores(1, 10, 0, &rows, &entries, &error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].replay, Id(2));
}

// Two processes add the same replays at the same moments: each replay is
// Added by one of them and AlreadyThere for the other.
TYPED_TEST_P(StoreTest, ConcurrentAddsOfOneReplayFromTwoProcessesAddItOnce) {
    constexpr int kReplays = 40;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    std::vector<int> outputs;
    for (int child = 0; child < 2; ++child) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(out[0]);
            close(go[1]);
            std::string error;
            std::unique_ptr<Store> s = server::OpenStore(this->kind.where, &error);
            char start = 0;
            if (read(go[0], &start, 1) < 0 || !s) _exit(3);  // until the parent closes it
            std::string outcomes;
            for (int n = 0; n < kReplays; ++n) {
                const AddOutcome o = s->Add(Entry(n, 0, n, {n, n + 1}), &error);
                outcomes += o == AddOutcome::Added ? 'A' : o == AddOutcome::AlreadyThere ? 'T' : 'F';
            }
            _exit(write(out[1], outcomes.data(), outcomes.size()) == static_cast<ssize_t>(outcomes.size()) ? 0 : 4);
        }
        close(out[1]);
        children.push_back(pid);
        outputs.push_back(out[0]);
    }
    close(go[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both open
    close(go[1]);                                                 // and off they go
    std::vector<std::string> outcomes;
    for (size_t i = 0; i < children.size(); ++i) {
        std::string got(kReplays, '?');
        size_t have = 0;
        ssize_t n = 0;
        while (have < got.size() && (n = read(outputs[i], &got[have], got.size() - have)) > 0) have += n;
        close(outputs[i]);
        int status = 0;
        waitpid(children[i], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        outcomes.push_back(got);
    }
    for (int n = 0; n < kReplays; ++n) {
        const std::string pair = {outcomes[0][n], outcomes[1][n]};
        EXPECT_TRUE(pair == "AT" || pair == "TA") << n << ": " << pair;
    }
    EXPECT_EQ(this->Count("SELECT COUNT(*) FROM entries"), 2 * kReplays);
    EXPECT_EQ(this->Count("SELECT SUM(entries) FROM score_counts"), 2 * kReplays);
    EXPECT_EQ(this->Count("SELECT SUM(entries) FROM table_sizes"), 2 * kReplays);
}

// A process killed (SIGKILL) at any moment while adding: every replay it
// was told was added is there, and every replay there is whole, with the
// summaries counting exactly what is there.
TYPED_TEST_P(StoreTest, AKillDuringAddsLosesNothingCommittedAndLeavesNoHalf) {
    { ASSERT_TRUE(this->Open()); }
    std::mt19937 random(9);
    int next = 0;
    std::set<std::string> acknowledged;
    for (int round = 0; round < 6; ++round) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const int first = next;
        next += 100000;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(out[0]);
            std::string error;
            std::unique_ptr<Store> s = server::OpenStore(this->kind.where, &error);
            if (!s) _exit(3);
            for (int n = first;; ++n) {
                if (s->Add(Entry(n, n % 3, n % 1000, {n % 97, n % 89}), &error) != AddOutcome::Added) _exit(4);
                const std::string id = Id(n);
                if (write(out[1], id.data(), id.size()) != static_cast<ssize_t>(id.size())) _exit(5);
            }
        }
        close(out[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 250));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the adding process ended by itself: " << status;
        char id[16];
        ssize_t n = 0;
        size_t have = 0;
        while ((n = read(out[0], id + have, sizeof id - have)) > 0) {
            have += static_cast<size_t>(n);
            if (have == sizeof id) {
                acknowledged.insert(std::string(id, sizeof id));
                have = 0;
            }
        }
        close(out[0]);
    }
    ASSERT_GT(acknowledged.size(), 6u);
    auto s = this->Open();  // the store opens after every kill
    ASSERT_TRUE(s);
    std::string error;
    for (const std::string& id : acknowledged) {
        std::vector<int64_t> ranks;
        int64_t entries = 0;
        ASSERT_TRUE(s->Ranks(id, &ranks, &entries, &error)) << id << " was acknowledged, then lost: " << error;
        EXPECT_EQ(ranks.size(), 2u);
    }
    EXPECT_EQ(
        this->Count("SELECT COUNT(*) FROM replays r WHERE (SELECT COUNT(*) FROM entries e WHERE e.replay = r.id) <> 2"),
        0);
    EXPECT_EQ(
        this->Count("SELECT COUNT(*) FROM entries e WHERE NOT EXISTS (SELECT 1 FROM replays r WHERE r.id = e.replay)"),
        0);
    const int64_t all = this->Count("SELECT COUNT(*) FROM entries");
    EXPECT_GE(all, static_cast<int64_t>(2 * acknowledged.size()));
    EXPECT_LE(all, static_cast<int64_t>(2 * acknowledged.size() + 12));  // at most one a round unacknowledged
    EXPECT_EQ(this->Count("SELECT COALESCE(SUM(entries), 0) FROM score_counts"), all);
    EXPECT_EQ(this->Count("SELECT COALESCE(SUM(entries), 0) FROM table_sizes"), all);
    EXPECT_EQ(this->Count("SELECT COALESCE(SUM(entries), 0) FROM score_bands"), all);
    EXPECT_EQ(this->Count("SELECT COUNT(*) FROM score_counts c WHERE entries <> (SELECT COUNT(*) FROM entries e "
                          "WHERE e.difficulty = c.difficulty AND e.score = c.score)"),
              0);
}

REGISTER_TYPED_TEST_SUITE_P(StoreTest, AddsRanksAndPagesOneDifficulty, AnUnknownReplayIsNoErrorButNotFound,
                            TiesGoToTheEarlierThenTheLowerIdThenPlayerOne,
                            TwoPlayersAreRankedEachAndAroundCentresOnTheBetter, TheSameReplayTwiceIsOneEntry,
                            PagesRanksAndWindowsAgreeDeepIntoATable, AnOlderSchemaIsMigratedWithItsEntries,
                            ANewerSchemaIsRefusedUntouched, AnotherProgramsTablesAreRefusedUntouched,
                            TwoStoresOnOneDatabaseSeeEachOthersAdds, ConcurrentAddsOfOneReplayFromTwoProcessesAddItOnce,
                            AKillDuringAddsLosesNothingCommittedAndLeavesNoHalf);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, StoreTest, SqliteKind);
INSTANTIATE_TYPED_TEST_SUITE_P(Postgres, StoreTest, PgKind);

// ---- what only one kind has ------------------------------------------------

TEST(SqliteStoreFile, AFileThatIsNoDatabaseIsRefusedUntouched) {
    SqliteKind kind;
    std::string why;
    kind.Setup(&why);
    std::string junk = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>(i * 37 % 251);
    { std::ofstream(kind.where, std::ios::binary) << junk; }
    std::string error;
    EXPECT_FALSE(server::OpenStore(kind.where, &error));
    EXPECT_NE(error.find(kind.where), std::string::npos) << error;
    EXPECT_EQ(kind.Snapshot(), junk);
    // A folder where the file should be, and a folder that is not there.
    EXPECT_FALSE(server::OpenStore(kind.folder.string(), &error));
    EXPECT_FALSE(server::OpenStore((kind.folder / "no" / "such.sqlite").string(), &error));
    EXPECT_FALSE(std::filesystem::exists(kind.folder / "no"));
}

TEST(SqliteStoreFile, TheStoreKeepsAWriteAheadLog) {
    SqliteKind kind;
    std::string why;
    kind.Setup(&why);
    std::string error;
    auto s = server::OpenStore(kind.where, &error);
    ASSERT_TRUE(s) << error;
    Rows rows;
    ASSERT_TRUE(kind.Raw("PRAGMA journal_mode", &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "wal");
}

TEST(StoreAddress, APasswordNeverReachesAnError) {
    EXPECT_EQ(server::MaskedAddress("postgresql://vc:hunter2@db.example:5432/world"),
              "postgresql://vc:***@db.example:5432/world");
    EXPECT_EQ(server::MaskedAddress("postgres://db/world?user=vc&password=hunter2&sslmode=require"),
              "postgres://db/world?user=vc&password=***&sslmode=require");
    EXPECT_EQ(server::MaskedAddress("postgresql://vc@db/world"), "postgresql://vc@db/world");
    EXPECT_EQ(server::MaskedAddress("/var/lib/voidcrawl/world.sqlite"), "/var/lib/voidcrawl/world.sqlite");
    // A server that is not there (a port nothing listens on): refused, in words without the password.
    for (const char* where : {"postgresql://vc:hunter2@127.0.0.1:1/world?connect_timeout=2",
                              "postgres://127.0.0.1:1/world?user=vc&password=hunter2&connect_timeout=2"}) {
        std::string error;
        EXPECT_FALSE(server::OpenStore(where, &error));
        EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    }
}

}  // namespace
