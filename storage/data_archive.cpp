#include "data_archive.h"

namespace Zarvo {

WString DataArchive::NormaliseArchiveName(const _char* name) {
  WString n(name ? name : u"");
  n.Trim(u"\\/ ");
  n.Replace(u'/', u'\\');
  if (n == u".") n.Clear();
  return n;
}

void DataArchive::SetArchiveName(const _char* name) { mName = NormaliseArchiveName(name); }

}  // namespace Zarvo
