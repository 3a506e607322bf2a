#pragma once
// The record's members as docs/report-record.schema.json names them, in its
// order: the columns of the table vantix_record after its id.

#include <string>
#include <vector>

namespace vantix::test {

// The members of the schema's "properties", in order. Throws when the file cannot be read.
std::vector<std::string> RecordSchemaMembers();
// "id" and the members: the table's columns.
std::vector<std::string> RecordTableColumns();
// A file of the source tree (docs/..., share/...), as this program reaches it.
std::string SourceFileText(const std::string& relative);

}  // namespace vantix::test
