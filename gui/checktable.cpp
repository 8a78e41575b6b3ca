/*
 * Builds a camera table and moves the keypad's pointer through it, keeping its state in the
 * widgets themselves rather than in variables. A row's tick lives in the check box inside the
 * widget of column 0, and its red mark is nothing but that widget's style sheet. The table's
 * current row says where the next joystick step starts. The stepping functions pair unmarking the
 * old row with selecting and marking the new one, so a caller that moves the current row by other
 * means leaves the mark behind until selectAndMark next runs.
 */
#include "checktable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>

namespace {

const char tableStyle[] = "QTableWidget{background:#fff;border:none;color:#666666;outline: 0;}"
                          "QTableWidget::item{background:#fff;}QTableWidget::item::selected{background-color: #e20000}";
const char headerStyle[] = "color: #555; outline: 0; font-weight: 500; background: #F6F6F6; border: 1px solid  #666; "
                           "border-bottom: none;";
const char cellStyle[] = "background:#fff;border-left:1px solid #959595;";
const char cellLeftDownStyle[] = "background:#fff;border-left:1px solid #959595;border-right:1px solid #959595;";
// Also serves as the test for a marked row: selectAndMark compares a cell's style sheet with this
// exact text, so mark must set it unaltered.
const char markedStyle[] = "background:#e20000;";
const char tickStyle[] = "border: none;";
const int columnWidths[] = {120, 150, 258, 220, 220};
// Must equal the number of entries in columnWidths, which setUp indexes with every column below
// this count.
const int columnCount = 5;
const int rowHeight = 60;

QFont headerFont(QFont font)
{
    font.setPixelSize(28);
    font.setWeight(QFont::Normal);
    return font;
}

bool hasRow(const QTableWidget *table, int row)
{
    return row >= 0 && row < table->rowCount();
}

} // namespace

namespace CheckTable {

void setUp(QTableWidget *table, const QStringList &headerLabels)
{
    table->setStyleSheet(QString::fromLatin1(tableStyle));
    table->setColumnCount(columnCount);
    for (int column = 0; column < columnCount; ++column)
        table->setColumnWidth(column, columnWidths[column]);
    setHeaderLabels(table, headerLabels);
    QHeaderView *header = table->horizontalHeader();
    header->setFont(headerFont(header->font()));
    header->setMinimumHeight(rowHeight);
    header->setEnabled(false);
    header->setSortIndicatorShown(false);
    header->setMinimumSectionSize(45);
    header->setStyleSheet(QString::fromLatin1(headerStyle));
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(45);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void setHeaderLabels(QTableWidget *table, const QStringList &headerLabels)
{
    table->setHorizontalHeaderLabels(headerLabels);
}

void setRows(QTableWidget *table, const QList<QStringList> &rows)
{
    table->clearSelection();
    // Dropping to no rows first deletes the old items and cell widgets, so no tick or mark of the
    // previous list survives into the new one, even when both have the same number of rows.
    table->setRowCount(0);
    table->setRowCount(rows.size());
    QFont cellFont(QStringLiteral("ttf-wqy-microhei"), 20, QFont::Normal);
    for (int row = 0; row < rows.size(); ++row) {
        table->setRowHeight(row, rowHeight);
        auto *cell = new QWidget;
        cell->setStyleSheet(QString::fromLatin1(cellStyle));
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tick = new QCheckBox;
        tick->setStyleSheet(QString::fromLatin1(tickStyle));
        // The keys tick it through the table; it never takes the focus itself.
        tick->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(tick, 0, Qt::AlignCenter);
        table->setCellWidget(row, 0, cell);
        const QStringList &texts = rows[row];
        for (int column = 1; column < columnCount; ++column) {
            // Column 0 holds the tick box, so the text at index 0 goes to column 1. A list with
            // fewer than four texts leaves empty cells, because value() returns an empty string
            // past the end.
            auto *item = new QTableWidgetItem(texts.value(column - 1));
            item->setTextAlignment(Qt::AlignCenter);
            item->setFont(cellFont);
            table->setItem(row, column, item);
        }
    }
}

QCheckBox *tickBox(const QTableWidget *table, int row)
{
    if (!hasRow(table, row))
        return nullptr;
    QWidget *cell = table->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

QString cellText(const QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = hasRow(table, row) ? table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

bool isTicked(const QTableWidget *table, int row)
{
    QCheckBox *tick = tickBox(table, row);
    return tick && tick->isChecked();
}

// The rows come out in ascending order. The device list's delete depends on that when it removes
// them from the back.
QList<int> tickedRows(const QTableWidget *table)
{
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (isTicked(table, row))
            rows << row;
    }
    return rows;
}

void tickAll(QTableWidget *table, bool ticked)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QCheckBox *tick = tickBox(table, row))
            tick->setChecked(ticked);
    }
}

void toggleTick(QTableWidget *table, int row)
{
    if (QCheckBox *tick = tickBox(table, row))
        tick->setChecked(!tick->isChecked());
}

void mark(QTableWidget *table, int row)
{
    if (QWidget *cell = hasRow(table, row) ? table->cellWidget(row, 0) : nullptr)
        cell->setStyleSheet(QString::fromLatin1(markedStyle));
}

void unmark(QTableWidget *table, int row, bool downward)
{
    if (QWidget *cell = hasRow(table, row) ? table->cellWidget(row, 0) : nullptr)
        cell->setStyleSheet(QString::fromLatin1(downward ? cellLeftDownStyle : cellStyle));
    if (QCheckBox *tick = tickBox(table, row))
        tick->setStyleSheet(QString::fromLatin1(tickStyle));
}

void selectAndMark(QTableWidget *table, int row)
{
    if (!hasRow(table, row))
        return;
    // One row at a time is the one the keys point at.
    for (int other = 0; other < table->rowCount(); ++other) {
        // Only cells that are still red are reset. A row left downward with its right border keeps
        // that look: stepping from row 0 to row 1 gives row 0 the bordered style, and this loop
        // passes over it.
        QWidget *cell = table->cellWidget(other, 0);
        if (other != row && cell && cell->styleSheet() == QLatin1String(markedStyle))
            unmark(table, other);
    }
    // Column 1 is used because setRows puts an item there, while column 0 has only a widget;
    // scrollToItem below needs an item to find the row.
    table->setCurrentCell(row, 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollToItem(table->item(row, 1));
    mark(table, row);
}

void stepUp(QTableWidget *table)
{
    int row = table->currentRow();
    // On row 0 the row is simply selected and marked again. With no current row the value is -1,
    // which selectAndMark refuses, so nothing changes.
    if (row < 1) {
        selectAndMark(table, row);
        return;
    }
    unmark(table, row);
    selectAndMark(table, row - 1);
}

void stepDown(QTableWidget *table, QWidget *below)
{
    int row = table->currentRow();
    unmark(table, row, true);
    // With three rows, row 2 gives 3 >= 3 and the focus leaves the table. An empty table gives 0
    // >= 0 and leaves as well, while a filled table without a current row goes from -1 to row 0.
    if (row + 1 >= table->rowCount()) {
        table->clearSelection();
        below->setFocus(Qt::OtherFocusReason);
        return;
    }
    selectAndMark(table, row + 1);
}

void leaveTo(QTableWidget *table, QWidget *to)
{
    table->clearSelection();
    // clearSelection removes the selection but not the current index, so currentRow still names
    // the row that the keys pointed at.
    unmark(table, table->currentRow());
    to->setFocus(Qt::OtherFocusReason);
}

void reset(QTableWidget *table)
{
    table->clearSelection();
    // Walks all rows, not just the current one, since ticks can be on several rows. The current
    // row itself is not changed here.
    for (int row = 0; row < table->rowCount(); ++row) {
        unmark(table, row);
        if (QCheckBox *tick = tickBox(table, row))
            tick->setChecked(false);
    }
}

} // namespace CheckTable
