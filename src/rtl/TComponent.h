#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

class TComponent;

enum TOperation : unsigned char { opInsert, opRemove };

// A handler that receives the component that raised it.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

// Base of the non-visual components: an owner that frees the components it owns,
// a name unique among the owner's components, and notifications when a component is
// added or goes away.
//
// Ownership: a component created with an owner is freed by that owner's destructor
// (the most recently inserted first). Deleting an owned component earlier is allowed;
// it leaves its owner's list then.
//
// Notifications: when a component is destroyed, every component that asked for it
// through FreeNotification receives Notification(component, opRemove), and so does
// its owner, which passes the notice on to all the components it owns. Inserting a
// component into an owner sends opInsert the same way.
class KORVEL_EXPORT TComponent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }

  const std::string& Name() const { return FName; }
  // Sets the name: empty, or an identifier (letters, digits, "_", not starting with a
  // digit) that no other component of the same owner has (compared ignoring ASCII
  // case). Raises Exception otherwise.
  void SetName(const std::string& NewName);

  // Owned components in insertion order.
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  const std::vector<TComponent*>& ComponentList() const { return FComponents; }
  // The owned component of that name (ASCII case ignored), or nullptr.
  TComponent* FindComponent(const std::string& AName) const;

  // Takes ownership of AComponent (removing it from a previous owner first).
  void InsertComponent(TComponent* AComponent);
  // Gives up ownership of AComponent without freeing it.
  void RemoveComponent(TComponent* AComponent);

  // Asks to be told through Notification when AComponent is destroyed (and tells
  // AComponent likewise about this one). Components of the same owner are told by
  // their owner anyway, so no link is recorded between them.
  void FreeNotification(TComponent* AComponent);
  // Withdraws a FreeNotification request in both directions.
  void RemoveFreeNotification(TComponent* AComponent);

  // True while the destructor runs.
  bool Destroying() const { return FDestroying; }

 protected:
  // Called when AComponent is inserted into or removed from this component's owner
  // family, or is destroyed after a FreeNotification request. Overrides call the
  // inherited version first.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void DetachFreeNotify(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
};

}  // namespace korvel
