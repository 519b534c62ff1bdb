#include "TableStore.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace server {

namespace {

int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The band a score is counted in: kBand scores wide, rounded down.
int64_t BandOf(int64_t score) {
    return score >= 0 ? score / TableStore::kBand : -((TableStore::kBand - 1 - score) / TableStore::kBand);
}

// The order of a table, as SQL: best first.
const char* const kTableOrder = "score DESC, recorded, replay, player";
const char* const kRowColumns = "name, score, level, length, recorded, replay, player";

ScoreRow RowOf(const std::vector<std::string>& r, int64_t rank) {
    ScoreRow row;
    row.rank = rank;
    row.name = r[0];
    row.score = static_cast<int32_t>(Number(r[1]));
    row.level = static_cast<int32_t>(Number(r[2]));
    row.length = static_cast<int32_t>(Number(r[3]));
    row.date = r[4];
    row.replay = r[5];
    row.player = static_cast<int32_t>(Number(r[6]));
    return row;
}

}  // namespace

// A connection taken from the pool for one call, given back when the call
// ends (or dropped when it no longer answers).
class TableStore::Lease {
public:
    Lease(TableStore& store, std::string* error) : store_(store), c_(store.Take(error)) {}
    ~Lease() {
        if (c_) store_.Give(std::move(c_));
    }
    SqlConnection* operator->() { return c_.get(); }
    SqlConnection& operator*() { return *c_; }
    explicit operator bool() const { return c_ != nullptr; }

private:
    TableStore& store_;
    std::unique_ptr<SqlConnection> c_;
};

TableStore::TableStore(SqlDialect dialect, int connections)
    : dialect_(std::move(dialect)), capacity_(std::max(1, connections)) {}

std::unique_ptr<SqlConnection> TableStore::Take(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<SqlConnection> c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
    }
    return Connect(error);
}

void TableStore::Give(std::unique_ptr<SqlConnection> connection) {
    if (!connection->Alive()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(idle_.size()) < capacity_) idle_.push_back(std::move(connection));
}

namespace {

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(SqlConnection& c) : c_(c) {}
    ~Transaction() {
        if (open_) {
            SqlError ignored;
            c_.Exec("ROLLBACK", {}, nullptr, nullptr, &ignored);
        }
    }
    bool BeginWrite(SqlError* error) { return open_ = c_.BeginWrite(error); }
    bool BeginRead(const std::string& sql, SqlError* error) {
        return open_ = c_.Exec(sql, {}, nullptr, nullptr, error);
    }
    bool Commit(SqlError* error) {
        open_ = false;
        return c_.Exec("COMMIT", {}, nullptr, nullptr, error);
    }

private:
    SqlConnection& c_;
    bool open_ = false;
};

bool One(SqlConnection& c, const std::string& sql, const std::vector<SqlValue>& params, int64_t* value,
         SqlError* error) {
    SqlRows rows;
    if (!c.Exec(sql, params, &rows, nullptr, error)) return false;
    *value = rows.empty() || rows[0].empty() ? 0 : Number(rows[0][0]);
    return true;
}

}  // namespace

// ---- the schema and its migrations -----------------------------------------

namespace {

// Step k takes the schema from version k to k + 1.
std::vector<std::vector<std::string>> MigrationSteps(const SqlDialect& dialect) {
    const std::string& T = dialect.text_type;  // NOLINT(readability-identifier-naming): short, as in the SQL
    const std::string& B = dialect.blob_type;  // NOLINT(readability-identifier-naming)
    const std::string& N = dialect.big_type;   // NOLINT(readability-identifier-naming)
    // A score's band (BandOf) in SQL.
    const std::string width = std::to_string(TableStore::kBand);
    const std::string band =
        "CASE WHEN score >= 0 THEN score / " + width + " ELSE -((" + width + " - 1 - score) / " + width + ") END";
    return {
        {
            "CREATE TABLE schema_version (version INTEGER NOT NULL)",
            "INSERT INTO schema_version (version) VALUES (0)",
            "CREATE TABLE replays (id " + T + " PRIMARY KEY, difficulty INTEGER NOT NULL, recorded " + T +
                " NOT NULL, bytes " + B + " NOT NULL)",
            "CREATE TABLE entries (replay " + T + " NOT NULL REFERENCES replays (id), player INTEGER NOT NULL, " +
                "difficulty INTEGER NOT NULL, recorded " + T + " NOT NULL, name " + T + " NOT NULL, " +
                "score INTEGER NOT NULL, level INTEGER NOT NULL, length INTEGER NOT NULL, " +
                "ship INTEGER NOT NULL, PRIMARY KEY (replay, player))",
        },
        {
            "CREATE INDEX entries_rank ON entries (difficulty, score DESC, recorded, replay, player)",
            "CREATE TABLE score_counts (difficulty INTEGER NOT NULL, score INTEGER NOT NULL, entries " + N +
                " NOT NULL, PRIMARY KEY (difficulty, score))",
            std::string("INSERT INTO score_counts (difficulty, score, entries) ") +
                "SELECT difficulty, score, COUNT(*) FROM entries GROUP BY difficulty, score",
            "CREATE TABLE table_sizes (difficulty INTEGER NOT NULL PRIMARY KEY, entries " + N + " NOT NULL)",
            std::string("INSERT INTO table_sizes (difficulty, entries) ") +
                "SELECT difficulty, COUNT(*) FROM entries GROUP BY difficulty",
        },
        {
            "CREATE TABLE score_bands (difficulty INTEGER NOT NULL, band INTEGER NOT NULL, entries " + N +
                " NOT NULL, PRIMARY KEY (difficulty, band))",
            "INSERT INTO score_bands (difficulty, band, entries) SELECT difficulty, " + band +
                " AS b, SUM(entries) FROM score_counts GROUP BY difficulty, b",
        },
    };
}

}  // namespace

bool TableStore::Migrate(SqlConnection& c, SqlError* error) {
    const std::vector<std::vector<std::string>> steps = MigrationSteps(dialect_);
    static_assert(kStoreSchemaVersion == 3, "a new schema version needs its migration step here");

    Transaction t(c);
    if (!t.BeginWrite(error)) return false;
    if (!dialect_.migration_lock.empty() && !c.Exec(dialect_.migration_lock, {}, nullptr, nullptr, error)) return false;
    int64_t hasVersion = 0;
    if (!One(c, dialect_.has_version_query, {}, &hasVersion, error)) return false;
    int64_t version = 0;
    if (hasVersion) {
        SqlRows rows;
        if (!c.Exec("SELECT version FROM schema_version", {}, &rows, nullptr, error)) return false;
        if (rows.size() != 1) {
            *error = {"its schema_version table holds " + std::to_string(rows.size()) +
                          " rows instead of one; refusing to touch it",
                      false};
            return false;
        }
        version = Number(rows[0][0]);
    } else {
        int64_t foreign = 0;
        if (!One(c, dialect_.foreign_tables_query, {}, &foreign, error)) return false;
        if (foreign > 0) {
            *error = {"it holds tables of another program (no schema version); refusing to touch it", false};
            return false;
        }
    }
    if (version > kStoreSchemaVersion || version < 0) {
        *error = {"its schema is version " + std::to_string(version) + ", newer than this server's " +
                      std::to_string(kStoreSchemaVersion) + "; refusing to touch it",
                  false};
        return false;
    }
    if (version == kStoreSchemaVersion) return true;  // rolled back: nothing written
    for (int64_t v = version; v < kStoreSchemaVersion; ++v) {
        for (const std::string& sql : steps[static_cast<size_t>(v)]) {
            if (!c.Exec(sql, {}, nullptr, nullptr, error)) {
                error->words = "migrating the schema from version " + std::to_string(v) + ": " + error->words;
                return false;
            }
        }
    }
    if (!c.Exec("UPDATE schema_version SET version = ?1", {SqlValue::Int(kStoreSchemaVersion)}, nullptr, nullptr,
                error))
        return false;
    return t.Commit(error);
}

bool TableStore::Start(std::string* error) {
    std::string words;
    std::unique_ptr<SqlConnection> c = Connect(&words);
    if (!c) {
        *error = words;
        return false;
    }
    SqlError e;
    if (!Migrate(*c, &e) || !AfterMigration(*c, &e)) {
        *error = e.words;
        return false;
    }
    Give(std::move(c));
    return true;
}

bool TableStore::AfterMigration(SqlConnection&, SqlError*) { return true; }

bool TableStore::SchemaVersion(int* version, std::string* error) {
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    int64_t v = 0;
    if (!One(*c, "SELECT version FROM schema_version", {}, &v, &e)) {
        *error = e.words;
        return false;
    }
    *version = static_cast<int>(v);
    return true;
}

// ---- adding ------------------------------------------------------------------

namespace {

bool Valid(const ReplayEntry& entry, std::string* error) {
    if (entry.id.empty() || entry.date.empty()) {
        *error = "a replay needs an id and a date";
        return false;
    }
    if (entry.results.empty() || entry.results.size() > 2) {
        *error = "a replay holds one or two players' results, not " + std::to_string(entry.results.size());
        return false;
    }
    for (size_t i = 0; i < entry.results.size(); ++i) {
        if (entry.results[i].player != static_cast<int32_t>(i + 1)) {
            *error = "the results are not in player order";
            return false;
        }
    }
    return true;
}

}  // namespace

bool TableStore::AddOne(SqlConnection& c, const ReplayEntry& entry, bool* added, SqlError* error) {
    int64_t changed = 0;
    if (!c.Exec("INSERT INTO replays (id, difficulty, recorded, bytes) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT (id) DO NOTHING",
                {SqlValue::Text(entry.id), SqlValue::Int(entry.difficulty), SqlValue::Text(entry.date),
                 SqlValue::Blob(entry.bytes)},
                nullptr, &changed, error))
        return false;
    *added = changed > 0;
    if (!*added) return true;
    for (const StoredResult& r : entry.results) {
        if (!c.Exec("INSERT INTO entries (replay, player, difficulty, recorded, name, score, level, length, ship) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                    {SqlValue::Text(entry.id), SqlValue::Int(r.player), SqlValue::Int(entry.difficulty),
                     SqlValue::Text(entry.date), SqlValue::Text(r.name), SqlValue::Int(r.score), SqlValue::Int(r.level),
                     SqlValue::Int(r.length), SqlValue::Int(r.ship)},
                    nullptr, nullptr, error))
            return false;
    }
    // The summaries' rows are updated in one order (score, then the table)
    // by every writer, so that two processes adding at once never wait on
    // each other in a circle.
    std::vector<int32_t> scores;
    for (const StoredResult& r : entry.results) scores.push_back(r.score);
    std::sort(scores.begin(), scores.end());
    for (int32_t score : scores) {
        if (!c.Exec("INSERT INTO score_counts (difficulty, score, entries) VALUES (?1, ?2, 1) "
                    "ON CONFLICT (difficulty, score) DO UPDATE SET entries = score_counts.entries + 1",
                    {SqlValue::Int(entry.difficulty), SqlValue::Int(score)}, nullptr, nullptr, error))
            return false;
    }
    for (size_t i = 0; i < scores.size(); ++i) {
        if (i > 0 && BandOf(scores[i]) == BandOf(scores[i - 1])) continue;
        const int64_t n =
            std::count_if(scores.begin(), scores.end(), [&](int32_t x) { return BandOf(x) == BandOf(scores[i]); });
        if (!c.Exec("INSERT INTO score_bands (difficulty, band, entries) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (difficulty, band) DO UPDATE SET entries = score_bands.entries + ?3",
                    {SqlValue::Int(entry.difficulty), SqlValue::Int(BandOf(scores[i])), SqlValue::Int(n)}, nullptr,
                    nullptr, error))
            return false;
    }
    return c.Exec(
        "INSERT INTO table_sizes (difficulty, entries) VALUES (?1, ?2) "
        "ON CONFLICT (difficulty) DO UPDATE SET entries = table_sizes.entries + ?2",
        {SqlValue::Int(entry.difficulty), SqlValue::Int(static_cast<int64_t>(entry.results.size()))}, nullptr, nullptr,
        error);
}

AddOutcome TableStore::Add(const ReplayEntry& entry, std::string* error) {
    if (!Valid(entry, error)) return AddOutcome::Failed;
    SqlError e;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        Lease c(*this, error);
        if (!c) return AddOutcome::Failed;
        e = {};
        Transaction t(*c);
        bool added = false;
        if (t.BeginWrite(&e) && AddOne(*c, entry, &added, &e)) {
            if (!added) return AddOutcome::AlreadyThere;  // rolled back: nothing written
            if (t.Commit(&e)) return AddOutcome::Added;
        }
        if (!e.retry) break;
    }
    *error = e.words;
    return AddOutcome::Failed;
}

namespace {

// "(?k, ?k+1, ...), (...)": `rows` rows of `columns` numbered parameters.
std::string Values(size_t rows, size_t columns) {
    std::string out;
    size_t n = 1;
    for (size_t r = 0; r < rows; ++r) {
        out += r ? ", (" : "(";
        for (size_t c = 0; c < columns; ++c) out += (c ? ", ?" : "?") + std::to_string(n++);
        out += ")";
    }
    return out;
}

// Adds `delta` to summary rows keyed (difficulty, key), many rows a
// statement, in key order.
bool AddToSummary(SqlConnection& c, const std::string& table, const std::string& key,
                  const std::map<std::pair<int64_t, int64_t>, int64_t>& delta, SqlError* error) {
    constexpr size_t kRows = 300;
    std::vector<SqlValue> params;
    size_t rows = 0;
    for (auto it = delta.begin(); it != delta.end();) {
        params.push_back(SqlValue::Int(it->first.first));
        params.push_back(SqlValue::Int(it->first.second));
        params.push_back(SqlValue::Int(it->second));
        ++rows;
        ++it;
        if (rows == kRows || it == delta.end()) {
            std::string sql = "INSERT INTO ";
            sql += table;
            sql += " (difficulty, ";
            sql += key;
            sql += ", entries) VALUES ";
            sql += Values(rows, 3);
            sql += " ON CONFLICT (difficulty, ";
            sql += key;
            sql += ") DO UPDATE SET entries = ";
            sql += table;
            sql += ".entries + excluded.entries";
            if (!c.Exec(sql, params, nullptr, nullptr, error)) return false;
            params.clear();
            rows = 0;
        }
    }
    return true;
}

}  // namespace

bool TableStore::AddMany(const std::vector<ReplayEntry>& entries, int64_t* added, std::string* error) {
    for (const ReplayEntry& entry : entries)
        if (!Valid(entry, error)) return false;
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    Transaction t(*c);
    int64_t count = 0;
    // Many rows a statement: a round trip to PostgreSQL costs more than a
    // row. The summaries are added to once a transaction, per row.
    constexpr size_t kChunk = 200;
    std::map<std::pair<int64_t, int64_t>, int64_t> scores, bands, sizes;
    bool ok = t.BeginWrite(&e);
    for (size_t from = 0; ok && from < entries.size(); from += kChunk) {
        const size_t to = std::min(entries.size(), from + kChunk);
        std::vector<SqlValue> params;
        for (size_t i = from; i < to; ++i) {
            params.push_back(SqlValue::Text(entries[i].id));
            params.push_back(SqlValue::Int(entries[i].difficulty));
            params.push_back(SqlValue::Text(entries[i].date));
            params.push_back(SqlValue::Blob(entries[i].bytes));
        }
        SqlRows fresh;
        ok = c->Exec("INSERT INTO replays (id, difficulty, recorded, bytes) VALUES " + Values(to - from, 4) +
                         " ON CONFLICT (id) DO NOTHING RETURNING id",
                     params, &fresh, nullptr, &e);
        std::set<std::string> isNew;
        for (const auto& row : fresh) isNew.insert(row[0]);
        params.clear();
        size_t rows = 0;
        for (size_t i = from; ok && i < to; ++i) {
            if (!isNew.erase(entries[i].id)) continue;  // new, and the first of its id here
            ++count;
            for (const StoredResult& r : entries[i].results) {
                for (const SqlValue& v :
                     {SqlValue::Text(entries[i].id), SqlValue::Int(r.player), SqlValue::Int(entries[i].difficulty),
                      SqlValue::Text(entries[i].date), SqlValue::Text(r.name), SqlValue::Int(r.score),
                      SqlValue::Int(r.level), SqlValue::Int(r.length), SqlValue::Int(r.ship)})
                    params.push_back(v);
                ++rows;
                ++scores[{entries[i].difficulty, r.score}];
                ++bands[{entries[i].difficulty, BandOf(r.score)}];
                ++sizes[{entries[i].difficulty, 0}];
            }
        }
        if (ok && rows > 0)
            ok = c->Exec(
                "INSERT INTO entries (replay, player, difficulty, recorded, name, score, level, length, ship) "
                "VALUES " +
                    Values(rows, 9),
                params, nullptr, nullptr, &e);
    }
    if (ok) {
        ok =
            AddToSummary(*c, "score_counts", "score", scores, &e) && AddToSummary(*c, "score_bands", "band", bands, &e);
        for (auto it = sizes.begin(); ok && it != sizes.end(); ++it)
            ok = c->Exec(
                "INSERT INTO table_sizes (difficulty, entries) VALUES (?1, ?2) "
                "ON CONFLICT (difficulty) DO UPDATE SET entries = table_sizes.entries + ?2",
                {SqlValue::Int(it->first.first), SqlValue::Int(it->second)}, nullptr, nullptr, &e);
    }
    if (ok && t.Commit(&e)) {
        *added = count;
        return true;
    }
    *error = e.words;
    return false;
}

// ---- reading -------------------------------------------------------------------

bool TableStore::Rank(SqlConnection& c, int32_t difficulty, int32_t score, const std::string& recorded,
                      const std::string& replay, int32_t player, int64_t* rank, SqlError* error) {
    // The bands above the score's, the scores above it in its band, the
    // ties ahead of it.
    const int64_t band = BandOf(score);
    return One(c,
               "SELECT CAST(COALESCE((SELECT SUM(entries) FROM score_bands WHERE difficulty = ?1 AND band > ?6), 0)"
               " AS BIGINT) + CAST(COALESCE((SELECT SUM(entries) FROM score_counts WHERE difficulty = ?1 AND score > ?2"
               " AND score < ?7), 0) AS BIGINT) + (SELECT COUNT(*) FROM entries WHERE difficulty = ?1 AND score = ?2"
               " AND (recorded < ?3 OR (recorded = ?3 AND (replay < ?4 OR (replay = ?4 AND player < ?5))))) + 1",
               {SqlValue::Int(difficulty), SqlValue::Int(score), SqlValue::Text(recorded), SqlValue::Text(replay),
                SqlValue::Int(player), SqlValue::Int(band), SqlValue::Int((band + 1) * kBand)},
               rank, error);
}

bool TableStore::TableSize(SqlConnection& c, int32_t difficulty, int64_t* entries, SqlError* error) {
    return One(c, "SELECT entries FROM table_sizes WHERE difficulty = ?1", {SqlValue::Int(difficulty)}, entries, error);
}

bool TableStore::Page(SqlConnection& c, int32_t difficulty, int64_t limit, int64_t offset, std::vector<ScoreRow>* rows,
                      SqlError* error) {
    rows->clear();
    if (limit <= 0) return true;
    SqlRows found;
    int64_t skip = offset;
    if (offset < kDirectOffset) {
        if (!c.Exec(std::string("SELECT ") + kRowColumns + " FROM entries WHERE difficulty = ?1 ORDER BY " +
                        kTableOrder + " LIMIT ?2 OFFSET ?3",
                    {SqlValue::Int(difficulty), SqlValue::Int(limit), SqlValue::Int(offset)}, &found, nullptr, error))
            return false;
    } else {
        // The page starts among the ties of the highest score whose entries
        // reach past `offset`: found band by band, then score by score in
        // its band, `above` counting the entries that score more.
        SqlRows bands, scores;
        if (!c.Exec("SELECT band, entries FROM score_bands WHERE difficulty = ?1 ORDER BY band DESC",
                    {SqlValue::Int(difficulty)}, &bands, nullptr, error))
            return false;
        int64_t above = 0;
        size_t b = 0;
        for (; b < bands.size() && above + Number(bands[b][1]) <= offset; ++b) above += Number(bands[b][1]);
        if (b == bands.size()) return true;  // past the end
        const int64_t band = Number(bands[b][0]);
        if (!c.Exec("SELECT score, entries FROM score_counts WHERE difficulty = ?1 AND score >= ?2 AND score < ?3"
                    " ORDER BY score DESC",
                    {SqlValue::Int(difficulty), SqlValue::Int(band * kBand), SqlValue::Int((band + 1) * kBand)},
                    &scores, nullptr, error))
            return false;
        size_t k = 0;
        for (; k < scores.size() && above + Number(scores[k][1]) <= offset; ++k) above += Number(scores[k][1]);
        if (k == scores.size()) {
            *error = {"the score summaries disagree with each other", false};
            return false;
        }
        const std::vector<std::vector<std::string>> start = {{scores[k][0], std::to_string(above)}};
        skip = offset - Number(start[0][1]);
        if (!c.Exec(std::string("SELECT ") + kRowColumns + " FROM entries WHERE difficulty = ?1 AND score <= ?2" +
                        " ORDER BY " + kTableOrder + " LIMIT ?3 OFFSET ?4",
                    {SqlValue::Int(difficulty), SqlValue::Int(Number(start[0][0])), SqlValue::Int(limit),
                     SqlValue::Int(skip)},
                    &found, nullptr, error))
            return false;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].size() < 7) {
            *error = {"a row came back short", false};
            return false;
        }
        rows->push_back(RowOf(found[i], offset + 1 + static_cast<int64_t>(i)));
    }
    return true;
}

bool TableStore::Scores(int32_t difficulty, int32_t limit, int64_t offset, std::vector<ScoreRow>* rows,
                        int64_t* entries, std::string* error) {
    rows->clear();
    if (limit < 0 || offset < 0) {
        *error = "a page needs a limit and an offset of 0 or more";
        return false;
    }
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    if (offset < kDirectOffset && limit > 0) {
        // The pages people look at most, in one statement (one snapshot,
        // one round trip): the rows with the table's size beside each.
        SqlRows found;
        if (c->Exec(std::string("SELECT ") + kRowColumns +
                        ", (SELECT entries FROM table_sizes WHERE difficulty = ?1) FROM entries WHERE difficulty = ?1"
                        " ORDER BY " +
                        kTableOrder + " LIMIT ?2 OFFSET ?3",
                    {SqlValue::Int(difficulty), SqlValue::Int(limit), SqlValue::Int(offset)}, &found, nullptr, &e)) {
            for (size_t i = 0; i < found.size() && found[i].size() >= 8; ++i)
                rows->push_back(RowOf(found[i], offset + 1 + static_cast<int64_t>(i)));
            if (rows->size() == found.size() && !found.empty()) {
                *entries = Number(found[0][7]);
                return true;
            }
            if (found.empty() && TableSize(*c, difficulty, entries, &e)) return true;
        }
        rows->clear();
        *error = e.words.empty() ? "a row came back short" : e.words;
        return false;
    }
    Transaction t(*c);
    if (t.BeginRead(dialect_.begin_read, &e) && TableSize(*c, difficulty, entries, &e) &&
        Page(*c, difficulty, limit, offset, rows, &e) && t.Commit(&e))
        return true;
    rows->clear();
    *error = e.words;
    return false;
}

namespace {

struct OwnEntry {
    int32_t player, difficulty, score;
    std::string recorded;
};

}  // namespace

bool TableStore::OwnRanks(SqlConnection& c, const std::string& id, int32_t* difficulty, std::vector<int64_t>* ranks,
                          SqlError* e) {
    ranks->clear();
    SqlRows own;
    if (!c.Exec("SELECT player, difficulty, score, recorded FROM entries WHERE replay = ?1 ORDER BY player",
                {SqlValue::Text(id)}, &own, nullptr, e))
        return false;
    for (const auto& row : own) {
        int64_t rank = 0;
        *difficulty = static_cast<int32_t>(Number(row[1]));
        if (!Rank(c, *difficulty, static_cast<int32_t>(Number(row[2])), row[3], id,
                  static_cast<int32_t>(Number(row[0])), &rank, e))
            return false;
        ranks->push_back(rank);
    }
    return true;
}

bool TableStore::Ranks(const std::string& id, std::vector<int64_t>* ranks, int64_t* entries, std::string* error) {
    ranks->clear();
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    Transaction t(*c);
    int32_t difficulty = 0;
    bool ok = t.BeginRead(dialect_.begin_read, &e) && OwnRanks(*c, id, &difficulty, ranks, &e);
    if (ok && ranks->empty()) {
        error->clear();
        return false;
    }
    if (ok && TableSize(*c, difficulty, entries, &e) && t.Commit(&e)) return true;
    ranks->clear();
    *error = e.words;
    return false;
}

bool TableStore::Around(const std::string& id, int32_t before, int32_t after, std::vector<ScoreRow>* rows,
                        std::string* error) {
    rows->clear();
    if (before < 0 || after < 0) {
        *error = "before and after count rows: 0 or more";
        return false;
    }
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    Transaction t(*c);
    int32_t difficulty = 0;
    std::vector<int64_t> ranks;
    bool ok = t.BeginRead(dialect_.begin_read, &e) && OwnRanks(*c, id, &difficulty, &ranks, &e);
    if (ok && ranks.empty()) {
        error->clear();
        return false;
    }
    if (ok) {
        const int64_t best = *std::min_element(ranks.begin(), ranks.end());
        const int64_t offset = std::max<int64_t>(0, best - 1 - before);
        const int64_t limit = (best - 1 - offset) + 1 + after;
        ok = Page(*c, difficulty, limit, offset, rows, &e) && t.Commit(&e);
    }
    if (ok) return true;
    rows->clear();
    *error = e.words;
    return false;
}

bool TableStore::Replay(const std::string& id, std::string* bytes, int32_t* difficulty, std::string* error) {
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    SqlRows rows;
    if (!c->Exec("SELECT bytes, difficulty FROM replays WHERE id = ?1", {SqlValue::Text(id)}, &rows, nullptr, &e)) {
        *error = e.words;
        return false;
    }
    if (rows.empty()) {
        error->clear();
        return false;
    }
    *bytes = rows[0][0];
    *difficulty = static_cast<int32_t>(Number(rows[0][1]));
    return true;
}

bool TableStore::Healthy(std::string* error) {
    Lease c(*this, error);
    if (!c) return false;
    SqlError e;
    int64_t one = 0;
    if (!One(*c, "SELECT 1", {}, &one, &e) || one != 1) {
        *error = e.words.empty() ? "the store does not answer" : e.words;
        return false;
    }
    return true;
}

// ---- the address, fit for an error ---------------------------------------

std::string MaskedAddress(const std::string& where) {
    std::string out = where;
    // postgresql://user:password@host/...
    const size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const size_t start = scheme + 3;
        const size_t at = out.find('@', start);
        const size_t slash = out.find('/', start);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            const size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // ...?password=secret&... and key=value strings: password=secret
    for (size_t at = 0; (at = out.find("password=", at)) != std::string::npos;) {
        const size_t value = at + 9;
        size_t end = out.find_first_of("& ", value);
        if (end == std::string::npos) end = out.size();
        out.replace(value, end - value, "***");
        at = value + 3;
    }
    return out;
}

}  // namespace server
