#pragma once

#include <string>
#include <utility>
#include <vector>

// One data set behind a figure: named columns of numbers, stored as tab-separated text whose
// first line holds the column names. A column whose name ends in "_db" holds a level in decibels.
struct Table
{
    std::string fileName;
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;

    void addRow (std::vector<double> values);

    // A table built column by column; all columns must be of the same length.
    static Table fromColumns (std::string fileName, const std::vector<std::pair<std::string, std::vector<double>>>& columns);
};

// Writes the table into the directory as its fileName. Throws std::runtime_error on failure.
void writeTable (const Table& table, const std::string& directory);

// Compares a freshly computed table with the one stored in the directory and describes every
// disagreement (at most a handful per table); an empty result means the stored file is current.
std::vector<std::string> differencesFromStored (const Table& fresh, const std::string& directory);
