// ScriptObject: base of every native object that scripts can see. A concrete
// class binds itself in its constructor:
//
//   class Widget : public ScriptObject {
//    public:
//     Widget() { GetScriptManager()->BindObject("Widget", this, false); }
//   };
//
// and is unbound by ScriptObject's destructor. Objects created by a script
// (its class's "new", or handed to it with ReturnObject) belong to the
// script: the collector deletes them once nothing holds their table. An
// object that native code keeps must be held (HoldObject), attached to a
// parent (AttachChild) or referenced (AddObjectRef) before scripts see it.
#pragma once

#include "core/base.h"

namespace Zarvo {

struct ScriptBinding;

class ScriptObject {
 public:
  ScriptObject() = default;
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;
  virtual ~ScriptObject();

  bool IsBound() const { return mBinding != _null; }

  ScriptBinding* mBinding = _null;  // null while unbound; owned by the manager's binding code
};

}  // namespace Zarvo
