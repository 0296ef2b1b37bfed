/*
 * Turns an event's argument list into plain values for the adapter templates. The typed readers
 * fetch through ArgumentAt and supply their own default when it gives null, while SalesOf walks
 * the whole list itself.
 */
#include "engine/ui/ui_message_adapters.h"

namespace UIMessageAdapter {

UIValueRef ArgumentAt(const UIValueRef& arguments, uint32_t index) {
  if (!arguments) return nullptr;
  // No argument value and a value that is no array both end as null, so the readers below need to
  // test just one pointer.
  UIRef<UIValueArray> list = arguments->AsArray();
  return list ? list->At(index) : nullptr;
}

int32_t IntAt(const UIValueRef& arguments, uint32_t index) {
  const UIValueRef v = ArgumentAt(arguments, index);
  return v ? v->AsInt() : 0;
}

uint32_t UIntAt(const UIValueRef& arguments, uint32_t index) {
  const UIValueRef v = ArgumentAt(arguments, index);
  return v ? v->AsUInt() : 0u;
}

float FloatAt(const UIValueRef& arguments, uint32_t index) {
  const UIValueRef v = ArgumentAt(arguments, index);
  return v ? v->AsFloat() : 0.0f;
}

bool BoolAt(const UIValueRef& arguments, uint32_t index) {
  const UIValueRef v = ArgumentAt(arguments, index);
  return v ? v->AsBool() : false;
}

oStringA TextAt(const UIValueRef& arguments, uint32_t index) {
  const UIValueRef v = ArgumentAt(arguments, index);
  return v ? v->AsStringA() : oStringA();
}

std::vector<Sale> SalesOf(const UIValueRef& arguments) {
  std::vector<Sale> sales;
  UIRef<UIValueArray> list = arguments ? arguments->AsArray() : nullptr;
  if (!list) return sales;
  sales.reserve(list->Count());
  for (uint32_t i = 0; i < list->Count(); ++i) {
    Sale sale;
    const UIValueRef element = list->At(i);
    UIRef<UIValueObject> object = element ? element->AsObject() : nullptr;
    if (object) {
      const UIValueRef uid = object->Get(oStringA("uid"));
      const UIValueRef amount = object->Get(oStringA("amount"));
      sale.uid = uid ? uid->AsUInt() : 0u;
      sale.amount = amount ? amount->AsInt() : 0;
    }
    // Pushed even when the element is no object, so sales[i] stays paired with argument i: three
    // arguments with a number in the middle give three sales, the second {0, 0}.
    sales.push_back(sale);
  }
  return sales;
}

}  // namespace UIMessageAdapter
