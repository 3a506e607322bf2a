// bench_record: records into the table vantix_record through the ODBC layer,
// on a private PostgreSQL and a private MariaDB started here (the tests'
// CTestDbServer): one commit per record, against many records in one
// transaction, and against parameter arrays of them, side by side in one
// run, as rows per second and their ratio to one commit per record. Every
// way is checked by counting the rows it left. Twice: on servers set up as
// the tests' are, which do not wait for the disk, so that a commit costs
// the round trip and the server's work; and on servers that wait for the
// disk at each commit, as production servers do by default.
//
// usage: bench_record [--records N]

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "record/db_connection.h"
#include "record/record_columns.h"
#include "record/record_table.h"
#include "support/test_db_server_posix.h"

namespace {

using namespace vantix;
using record::SDbValue;
using Clock = std::chrono::steady_clock;

constexpr size_t kBatchRows = 500;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_record: %s\n", what.c_str());
    std::exit(1);
}

std::vector<SDbValue> Record(const std::string& id, size_t n)
{
    const std::map<std::string, SDbValue> members = {
        {"id", SDbValue::Text(id)},
        {"program", SDbValue::Text("vantix")},
        {"version", SDbValue::Text("1.7.0")},
        {"format", SDbValue::Integer(1)},
        {"station", SDbValue::Text("line 3")},
        {"operator", SDbValue::Text("ann")},
        {"port", SDbValue::Text("COM" + std::to_string(3 + n % 16))},
        {"board", SDbValue::Integer(static_cast<int64_t>(n + 1))},
        {"serial", SDbValue::Text("SN-" + std::to_string(100000 + n))},
        {"image", SDbValue::Text("C:\\fw\\main-1.4.2.bin")},
        {"image_size", SDbValue::Integer(131072)},
        {"image_crc", SDbValue::Text("0A1B2C3D")},
        {"target", SDbValue::Text("A1")},
        {"result", SDbValue::Text(n % 20 ? "succeeded" : "failed")},
        {"stage", n % 20 ? SDbValue::Null(SDbValue::Type::Text) : SDbValue::Text("data")},
        {"packet", n % 20 ? SDbValue::Null(SDbValue::Type::Integer) : SDbValue::Integer(7)},
        {"code", n % 20 ? SDbValue::Null(SDbValue::Type::Text) : SDbValue::Text("04")},
        {"reason", n % 20 ? SDbValue::Null(SDbValue::Type::Text) : SDbValue::Text("data packet 7: code 04, a wrong value")},
        {"bytes_acknowledged", SDbValue::Integer(131072)},
        {"started", SDbValue::Text("2026-12-16T13:40:01.123Z")},
        {"ended", SDbValue::Text("2026-12-16T13:40:09.456Z")},
        {"waited_ms", SDbValue::Integer(3500)},
        {"update_ms", SDbValue::Integer(8333)},
        {"log", SDbValue::Null(SDbValue::Type::Text)},
    };
    std::vector<SDbValue> values;
    for (const std::string& column : test::RecordTableColumns()) values.push_back(members.at(column));
    return values;
}

std::string InsertStatement()
{
    std::string columns, marks;
    for (const std::string& column : test::RecordTableColumns()) {
        columns += (columns.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO vantix_record (" + columns + ") VALUES (" + marks + ")";
}

int64_t Count(record::CDbConnection& db, const std::string& prefix)
{
    record::SDbError error;
    auto query = db.Prepare("SELECT COUNT(*) FROM vantix_record WHERE id LIKE ?", &error);
    std::vector<SDbValue> row;
    if (!query || !query->Execute({SDbValue::Text(prefix + "%")}, &error) ||
        query->Fetch(&row, &error) != record::DbFetch::Row || row.size() != 1)
        Fail("cannot count the rows: " + error.Text());
    db.Rollback(nullptr);
    return row[0].integer;
}

enum class Way { CommitEach, OneTransaction, ParameterArrays };

// Rows per second of `count` records written the one way.
double Measure(record::CDbConnection& db, Way way, const std::string& prefix, size_t count)
{
    record::SDbError error;
    auto insert = db.Prepare(InsertStatement(), &error);
    if (!insert) Fail("cannot prepare: " + error.Text());
    std::vector<std::vector<SDbValue>> rows;
    for (size_t n = 0; n < count; ++n) rows.push_back(Record(prefix + std::to_string(n), n));
    const auto began = Clock::now();
    if (way == Way::ParameterArrays) {
        for (size_t at = 0; at < count; at += kBatchRows) {
            const std::vector<std::vector<SDbValue>> batch(rows.begin() + static_cast<ptrdiff_t>(at),
                                                           rows.begin() + static_cast<ptrdiff_t>(std::min(count, at + kBatchRows)));
            if (!insert->ExecuteBatch(batch, &error) || !db.Commit(&error)) Fail("batch: " + error.Text());
        }
    } else {
        for (const auto& row : rows) {
            if (!insert->Execute(row, &error)) Fail("insert: " + error.Text());
            if (way == Way::CommitEach && !db.Commit(&error)) Fail("commit: " + error.Text());
        }
        if (way == Way::OneTransaction && !db.Commit(&error)) Fail("commit: " + error.Text());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (Count(db, prefix) != static_cast<int64_t>(count)) Fail("rows missing after " + prefix);
    return count / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t records = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc)
            records = std::strtoul(argv[++i], nullptr, 10);
        else if (i > 1 || argv[i][0] == '-')  // scripts/bench.sh passes vantix's path; it is not needed
            Fail(std::string("unknown argument ") + argv[i]);
    }
    char root[] = "/tmp/vantix-bench-record-XXXXXX";
    if (!mkdtemp(root)) Fail("cannot make a folder in /tmp");
    chmod(root, 0755);
    const std::string odbc = std::string(root) + "/odbc";
    mkdir(odbc.c_str(), 0755);
    std::string why;
    std::printf("%zu records a way (a quarter of them for one commit per record)\n", records);
    if (!test::WriteTestOdbcConfig(odbc, "", &why)) Fail(why);
    setenv("ODBCSYSINI", odbc.c_str(), 1);
    setenv("ODBCINI", (odbc + "/odbc.ini").c_str(), 1);

    for (const bool durable : {false, true}) {
        std::printf("records per second into vantix_record, %s:\n",
                    durable ? "servers that wait for the disk at each commit (their defaults)"
                            : "test servers that do not wait for the disk");
        for (test::TestDbEngine engine : {test::TestDbEngine::PostgreSQL, test::TestDbEngine::MariaDB}) {
            const char* name = test::TestDbEngineName(engine);
            if (!test::CTestDbServer::Available(engine, &why)) {
                std::printf("  %-10s skipped: %s\n", name, why.c_str());
                continue;
            }
            test::CTestDbServer server(engine);
            server.SetDurable(durable);
            record::CDbConnection db;
            record::SDbError error;
            if (!server.Create(root, &why)) Fail(why);
            if (!db.Connect(server.ConnectionString(), server.Password(), &error) ||
                !record::CreateRecordTable(db, &error))
                Fail(std::string(name) + ": " + error.Text());
            // The slow way with fewer records, so that the run stays short.
            const size_t slow = std::max<size_t>(records / 4, 1);
            const double each = Measure(db, Way::CommitEach, "each-", slow);
            const double one = Measure(db, Way::OneTransaction, "one-", records);
            const double arrays = Measure(db, Way::ParameterArrays, "array-", records);
            std::printf("  %-10s one commit per record %7.0f/s (%zu)   one transaction %7.0f/s (x%.1f)   "
                        "arrays of %zu %7.0f/s (x%.1f)\n",
                        name, each, slow, one, one / each, kBatchRows, arrays, arrays / each);
            db.Disconnect();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
