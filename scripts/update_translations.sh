#!/usr/bin/env bash
# Brings the GUI's translation files (gui/translations/tr_*.ts) up to date with the
# texts of gui/, by Qt's lupdate alone: run it after adding, changing or removing a
# text the GUI shows, then translate each entry it marks "unfinished" and take the mark
# off, and delete each it marks "vanished" (the test Resources.TranslationFilesAreUpToDate
# fails until then).
# scripts/update_translations.sh [GUI_DIR]: another gui/ folder than this tree's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
gui=${1:-$top/gui}
# Qt 5's lupdate where qtchooser also knows other versions.
export QT_SELECT=qt5
# No source locations: the files change only when the texts do.
out=$(lupdate -locations none "$gui" -ts "$gui"/translations/tr_zh.ts "$gui"/translations/tr_en.ts \
  "$gui"/translations/tr_ru.ts 2>&1) || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out"
# lupdate names the source line of a text it cannot place ("tr() cannot be called
# without context") and goes on without it: that text would never be translated.
if grep -qE '^[^ ].*:[0-9]+: ' <<<"$out"; then
  echo "update_translations: the texts above are missing from the translation files" >&2
  exit 1
fi
