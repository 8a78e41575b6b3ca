// The tables of the device list and the search page: one row per camera, a tick box
// in the first cell of each row (what the pages' select, edit, delete and add read),
// and the row that the keys point at marked red. Every lookup takes any row number,
// -1 and rows past the end included, and a missing cell reads as nothing.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QTableWidget;
class QWidget;

namespace CheckTable {

// Columns, widths, header, row height, selection and style of both tables.
void setUp(QTableWidget *table, const QStringList &headerLabels);
void setHeaderLabels(QTableWidget *table, const QStringList &headerLabels);

// Rebuilds the table with one row per entry: the tick box (unticked, unmarked), then
// the texts of columns 1 to 4.
void setRows(QTableWidget *table, const QList<QStringList> &rows);

QCheckBox *tickBox(const QTableWidget *table, int row);
QString cellText(const QTableWidget *table, int row, int column);
bool isTicked(const QTableWidget *table, int row);
QList<int> tickedRows(const QTableWidget *table);
void tickAll(QTableWidget *table, bool ticked);
void toggleTick(QTableWidget *table, int row);

// The row mark: red while the keys point at the row; left downward, the cell keeps
// its right border.
void mark(QTableWidget *table, int row);
void unmark(QTableWidget *table, int row, bool downward = false);
// Makes the row current and selected, marked (the only one) and scrolled into view.
void selectAndMark(QTableWidget *table, int row);

// The joystick on the table: up stays on the first row, down from the last row
// clears the selection and gives the focus to `below`.
void stepUp(QTableWidget *table);
void stepDown(QTableWidget *table, QWidget *below);
// Leaving the table sideways: selection cleared, current row unmarked, focus to `to`.
void leaveTo(QTableWidget *table, QWidget *to);
// Leaving the page: no selection, no marks, no ticks.
void reset(QTableWidget *table);

} // namespace CheckTable
