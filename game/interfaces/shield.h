// IShield: a shield object's interface (a stand-in declaration for the ship
// modules to extend): whether it is down and the damageable that takes the
// damage it stops; and the one material word every shield surface carries.
#pragma once

#include <atomic>
#include <cstdint>

class IDamageable;

class IShield {
 public:
  static constexpr const char* kInterfaceName = "IShield";

  virtual bool IsDown() const = 0;
  virtual IDamageable* GetDamageable() = 0;

  // The process-wide material word of shield surfaces.
  static uint32_t MaterialWord() { return MaterialWordCell().load(std::memory_order_relaxed); }
  static void SetMaterialWord(uint32_t word) { MaterialWordCell().store(word, std::memory_order_relaxed); }

 protected:
  ~IShield() = default;

 private:
  static std::atomic<uint32_t>& MaterialWordCell() {
    static std::atomic<uint32_t> word{0x1FFFFFFFu};
    return word;
  }
};
