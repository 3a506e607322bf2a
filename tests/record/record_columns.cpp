/*
 * Derives the table's expected columns from the record schema, read from the source tree at run
 * time. The column list is built on the member list, which scans the schema's text by bracket
 * depth instead of parsing it as JSON. Nothing is cached: each call reads the file again.
 */
#include "record/record_columns.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantix::test {

std::string SourceFileText(const std::string& relative)
{
    // Binary mode keeps line ends as stored, so a comparison with the text is byte for byte.
    std::ifstream in(std::string(VANTIX_SOURCE_DIR) + "/" + relative, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> RecordSchemaMembers()
{
    // The keys one level inside "properties": {...}; the schema's strings hold no escaped quotes.
    const std::string schema = SourceFileText("docs/report-record.schema.json");
    size_t at = schema.find("\"properties\"");
    if (at == std::string::npos || (at = schema.find('{', at)) == std::string::npos)
        throw std::runtime_error("the schema has no properties");
    std::vector<std::string> members;
    int depth = 0;
    for (size_t i = at; i < schema.size(); ++i) {
        const char c = schema[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) break;
        } else if (c == '"') {
            const size_t end = schema.find('"', i + 1);
            size_t next = schema.find_first_not_of(" \n\t", end + 1);
            // In {"port": {"type": "string"}} only "port" is taken: "type" is a key at depth 2,
            // and "string" has no colon after it.
            if (depth == 1 && next != std::string::npos && schema[next] == ':')
                members.push_back(schema.substr(i + 1, end - i - 1));
            // Jumping to the closing quote keeps brackets inside strings out of the depth.
            i = end;
        }
    }
    return members;
}

std::vector<std::string> RecordTableColumns()
{
    std::vector<std::string> columns = {"id"};
    for (std::string& member : RecordSchemaMembers()) columns.push_back(std::move(member));
    return columns;
}

}  // namespace vantix::test
