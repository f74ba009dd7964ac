/*
 * Turns the advertising calls into text lines and hands them to record, which appends them to the
 * call log in call order; nothing is loaded or shown here. A subclass that overrides one of these
 * methods has to call this version too, or the call is absent from calls().
 */
#include "services/ads/advertising.hpp"

#include "engine/math.hpp"

namespace services {

using engine::number_text;

void Advertising::banner_add(const std::string& ad_unit_id, int number) {
  record("banner_add " + ad_unit_id + " " + std::to_string(number));
}
void Advertising::banner_move(double x, double y) {
  record("banner_move " + number_text(x) + " " + number_text(y));
}
void Advertising::banner_remove() { record("banner_remove"); }
void Advertising::interstitial_init(const std::string& ad_unit_id) {
  record("interstitial_init " + ad_unit_id);
}
void Advertising::interstitial_load() { record("interstitial_load"); }
void Advertising::interstitial_show() { record("interstitial_show"); }
void Advertising::slot_enable(double x, double y, double value) {
  record("slot_enable " + number_text(x) + " " + number_text(y) + " " + number_text(value));
}
void Advertising::slot_move(int slot, double x, double y) {
  record("slot_move " + std::to_string(slot) + " " + number_text(x) + " " + number_text(y));
}

}  // namespace services
