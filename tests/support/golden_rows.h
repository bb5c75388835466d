// The rows of a golden file of tests/data/layout: one case a line, three
// fields separated by tabs (input text, options, expected result); blank
// lines and lines starting with # are skipped.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct GoldenRow {
    int lineNumber = 0;
    std::string text;
    std::vector<std::string> options; // the second field's words
    std::string expected;
};

// A row without three fields is a failure of the test that reads it.
inline std::vector<GoldenRow> ReadGoldenRows(const std::string& name)
{
    std::vector<GoldenRow> rows;
    std::ifstream in(std::filesystem::path(ORVEL_TEST_DATA_DIR) / "layout" / name);
    std::string row;
    for (int number = 1; std::getline(in, row); ++number) {
        if (row.empty() || row[0] == '#')
            continue;
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = row.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) {
            ADD_FAILURE() << name << ":" << number << ": needs three fields";
            continue;
        }
        GoldenRow r;
        r.lineNumber = number;
        r.text = row.substr(0, tab1);
        r.expected = row.substr(tab2 + 1);
        std::istringstream options(row.substr(tab1 + 1, tab2 - tab1 - 1));
        for (std::string word; options >> word;)
            r.options.push_back(word);
        rows.push_back(std::move(r));
    }
    return rows;
}
