#!/usr/bin/env bash
# Brings the catalogues in assets/translations up to date with the words the
# code marks for translation (Qt's lupdate); new words come in unfinished.
# Then translate them with Qt Linguist or by hand, and build.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || lupdate=$(command -v lupdate)
for lang in de fr es; do
  "$lupdate" -silent -locations none -no-obsolete shell solo sniper netui net \
    -ts "assets/translations/peltermesh_${lang}.ts" -target-language "$lang"
done
