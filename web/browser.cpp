#include "browser.h"

namespace Zarvo {

void BrowserFlags::Clear(_char letter) {
  switch (letter) {
    case u's': mScrollBars = false; break;
    case u'a': mActiveX = false; break;
    case u'm': mMessageBoxes = false; break;
    case u'c': mContextMenu = false; break;
    default: break;
  }
}

bool NamesLoaderSource(const WString& name) {
  return name == u"liburl" || name == u"libmd5" || name == u"size" || name == u"cdnip";
}

bool PairCollector::Add(const WString& name, const WString& value) {
  if (mFull) return false;
  WString n = name, v = value;
  n.Trim(u" \t");
  v.Trim(u" \t");
  // A line end inside a name or value would split it into two lines of the
  // collected text and pair the rest with the wrong names.
  n.Replace(u'\r', u' ');
  n.Replace(u'\n', u' ');
  v.Replace(u'\r', u' ');
  v.Replace(u'\n', u' ');
  _dword need = n.Length() + 1 + v.Length() + 1;
  if (mUsed + need > kTextLimit) {
    mFull = true;
    return false;
  }
  mUsed += need;
  mPairs.Append(NamePair{n, v});
  return true;
}

}  // namespace Zarvo
