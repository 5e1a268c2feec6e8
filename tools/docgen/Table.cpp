/*
 * Writes tables as tab-separated text under a header line and checks a freshly computed table
 * against the stored file. Numbers are written with nine significant digits so each float survives
 * the round trip. Stored cells are parsed back and judged with a combined absolute and relative
 * tolerance, with decibel columns first turned into linear gain. The check returns a single
 * message at once for a missing file, a different header or a different row count, and otherwise
 * collects at most eight cell messages.
 */
#include "Table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
    constexpr char separator = '\t';
    constexpr int significantDigits = 9; // enough to carry every single-precision value exactly
    constexpr size_t maxReportedDifferences = 8;

    // The figures come from single-precision code whose sinf, tanhf, powf and exp2f may differ by
    // an ulp or two between maths libraries; the filters and the measurements amplify that by a
    // few hundred at most, so 1e-4 relative (plus 1e-6 absolute, -120 dB for levels) separates
    // such noise from any real change of behaviour.
    constexpr double relativeTolerance = 1.0e-4;
    constexpr double absoluteTolerance = 1.0e-6;

    bool isDecibelColumn (const std::string& name)
    {
        const std::string suffix = "_db";
        return name.size() >= suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    // Levels are compared as linear gains, so that deep notches, where a tiny change in gain is a
    // large change in decibels, are held to the same absolute standard as everything else.
    double comparable (double value, bool decibels)
    {
        // For example, -120 dB becomes 1e-6, which is already the absolute tolerance, so any two
        // levels below about -126 dB agree.
        return decibels ? std::pow (10.0, value / 20.0) : value;
    }

    bool agree (double stored, double fresh, bool decibels)
    {
        const double a = comparable (stored, decibels);
        const double b = comparable (fresh, decibels);
        // For example, gains 1.0 and 1.00005 differ by 5e-5, within 1e-6 + 1e-4 × 1.00005, so they
        // agree.
        return std::abs (a - b) <= absoluteTolerance + relativeTolerance * std::max (std::abs (a), std::abs (b));
    }

    std::string formatNumber (double value)
    {
        char text[64];
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, significantDigits);
        return std::string (text, result.ptr);
    }

    std::vector<std::string> splitFields (const std::string& line)
    {
        std::vector<std::string> fields;
        std::istringstream stream (line);
        // An empty line yields no fields, and a trailing tab adds no empty last field.
        for (std::string field; std::getline (stream, field, separator);)
            fields.push_back (field);
        return fields;
    }

    bool parseNumber (const std::string& text, double& value)
    {
        const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
        // The whole text must be consumed, so an empty cell or trailing characters such as "1.5x"
        // count as not a number.
        return result.ec == std::errc() && result.ptr == text.data() + text.size();
    }

    struct StoredTable
    {
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };

    bool readStored (const std::string& path, StoredTable& stored)
    {
        std::ifstream in (path);
        if (!in)
            return false;

        std::string line;
        // An empty file leaves no columns, which then differs from any table that has columns.
        if (std::getline (in, line))
            stored.columns = splitFields (line);
        while (std::getline (in, line))
            stored.rows.push_back (splitFields (line));
        return true;
    }

    std::string describeCell (const Table& fresh, size_t row, size_t column)
    {
        return fresh.fileName + ": row " + std::to_string (row + 2) + ", column \"" + fresh.columns[column] + "\"";
    }
}

void Table::addRow (std::vector<double> values)
{
    if (values.size() != columns.size())
        throw std::logic_error (fileName + ": a row of " + std::to_string (values.size()) + " values for "
                                + std::to_string (columns.size()) + " columns");
    rows.push_back (std::move (values));
}

Table Table::fromColumns (std::string fileName, const std::vector<std::pair<std::string, std::vector<double>>>& columns)
{
    Table table { std::move (fileName), {}, {} };
    for (const auto& column : columns)
        table.columns.push_back (column.first);

    // The row count comes from the first column; a shorter later column makes at() throw
    // std::out_of_range, while extra values in a longer one are ignored.
    const size_t numRows = columns.empty() ? 0 : columns.front().second.size();
    for (size_t r = 0; r < numRows; ++r)
    {
        std::vector<double> row;
        for (const auto& column : columns)
            row.push_back (column.second.at (r));
        table.addRow (std::move (row));
    }
    return table;
}

void writeTable (const Table& table, const std::string& directory)
{
    std::filesystem::create_directories (directory);
    const auto path = (std::filesystem::path (directory) / table.fileName).string();
    // A failure to open is not checked here; it surfaces through the stream state tested after the
    // flush.
    std::ofstream out (path);

    auto writeLine = [&out] (const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i)
            out << (i > 0 ? std::string (1, separator) : std::string()) << fields[i];
        out << '\n';
    };

    writeLine (table.columns);
    for (const auto& row : table.rows)
    {
        std::vector<std::string> fields;
        for (double value : row)
            fields.push_back (formatNumber (value));
        writeLine (fields);
    }

    // A failed open or any failed write leaves the stream failed, so this one test covers the
    // whole file.
    if (!out.flush())
        throw std::runtime_error ("cannot write " + path);
}

std::vector<std::string> differencesFromStored (const Table& fresh, const std::string& directory)
{
    const auto path = (std::filesystem::path (directory) / fresh.fileName).string();
    StoredTable stored;
    if (!readStored (path, stored))
        return { path + " is missing" };
    if (stored.columns != fresh.columns)
        return { fresh.fileName + ": the columns differ from the ones the code now writes" };
    if (stored.rows.size() != fresh.rows.size())
        return { fresh.fileName + ": " + std::to_string (stored.rows.size()) + " rows stored, "
                 + std::to_string (fresh.rows.size()) + " computed" };

    std::vector<std::string> differences;
    // The limit is tested in both loops, so field-count messages and cell messages together never
    // exceed eight.
    for (size_t r = 0; r < fresh.rows.size() && differences.size() < maxReportedDifferences; ++r)
    {
        if (stored.rows[r].size() != fresh.columns.size())
        {
            differences.push_back (fresh.fileName + ": row " + std::to_string (r + 2) + " has "
                                   + std::to_string (stored.rows[r].size()) + " fields");
            // Cells of a row with the wrong field count are not compared, since their columns
            // cannot be matched.
            continue;
        }

        for (size_t c = 0; c < fresh.columns.size() && differences.size() < maxReportedDifferences; ++c)
        {
            double value = 0.0;
            if (!parseNumber (stored.rows[r][c], value))
                differences.push_back (describeCell (fresh, r, c) + ": \"" + stored.rows[r][c] + "\" is not a number");
            else if (!agree (value, fresh.rows[r][c], isDecibelColumn (fresh.columns[c])))
                differences.push_back (describeCell (fresh, r, c) + ": stored " + stored.rows[r][c] + ", computed "
                                       + formatNumber (fresh.rows[r][c]));
        }
    }
    return differences;
}
