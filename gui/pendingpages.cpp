/*
 * Pages that answer the back key alone: it gives the keys back and is consumed, while other types
 * get no decision.
 */
#include "pendingpages.h"

#include "customevent.h"

PendingPage::PendingPage(const char *moudle, int page, QWidget *parent) : MenuPage(moudle, page, parent)
{
    resize(970, 720);
    setStyleSheet(QStringLiteral("background: #fff;"));
    installKeyFilter();
}

std::optional<bool> PendingPage::pageKey(int type)
{
    if (type != EVENT_BACK)
        return std::nullopt;
    giveKeysBack();
    return true;
}
