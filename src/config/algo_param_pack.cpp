/*
 * Fills a fixed parameter block for version 1.2, 1.3 or 1.4 from the named block, matching
 * parameters by name instead of by number. One ordered table gives each field's name and storage
 * kind; the three public pack functions differ only in the minor version and in how many table
 * entries they use, and share one helper. That helper writes the head, then fetches value after
 * value through the program's name table, so a definition file must have been loaded before
 * packing. Nothing here reports failure: with an empty name table the head is still written and
 * the version's fields come out as zero.
 */
#include "config/algo_param_pack.hpp"

#include <array>

#include "codec/bytes.hpp"
#include "config/record_fields.hpp"

namespace kiv {

namespace {

constexpr std::array<AlgoFixedField, kAlgoFixedFieldsV14> kFields = {{
    {"x_real_dim", false},                             // 0
    {"y_real_dim", false},                             // 1
    {"jig_rad_in_mm", false},                          // 2
    {"finger_split_lo_thr_in_mm", false},              // 3
    {"finger_split_hi_thr_in_mm", false},              // 4
    {"w_fail_thr_in_mm", false},                       // 5
    {"h_fail_thr_in_mm", false},                       // 6
    {"hold_thr_in_mm", false},                         // 7
    {"waiting_count_thr", true},                       // 8
    {"screen_height_ratio_thr1", false},               // 9
    {"screen_height_ratio_thr2", false},               // 10
    {"screen_height_ratio_thr3", false},               // 11
    {"screen_width_ratio_thr1", false},                // 12
    {"screen_width_ratio_thr2", false},                // 13
    {"disOne_thr_in_times_w_f_thr", false},            // 14
    {"diff_len_thr", true},                            // 15
    {"dt_oo_l_r_ratio_thr", false},                    // 16
    {"dt_oo_l_r_pix_thr", true},                       // 17
    {"dt_oo_dist_r_thr_in_mm", false},                 // 18
    {"dt_trans_wait_count_thr", true},                 // 19
    {"ot_cheat_fail_ratio_in_times_f_thr", false},     // 20
    {"ot_box_range_in_times_f_thr", false},            // 21
    {"dt_cheat_fail_ratio_in_times_f_thr", false},     // 22
    {"dt_box_range_in_times_f_thr", false},            // 23
    {"ot_obj_len_adj_thr", true},                      // 24
    {"ot_obj_len_cen_adj_ratio", false},               // 25
    {"dis01_thr_in_times_w_f_thr", false},             // 26
    {"dt_box_checking_ok_thr", true},                  // 27
    {"dt_box_adj_ratio_in_times_w_f_thr", false},      // 28
    {"dt_bottom_gap_match_sel_thr_in_mm", false},      // 29
    {"vector_similar_thr", false},                     // 30
    {"demerge_ini_ratio", false},                      // 31
    {"smooth_const_in_mm", false},                     // 32
    {"smooth_alpha_lo", false},                        // 33
    {"smooth_alpha_hi", false},                        // 34
    {"range_10_1_10_2_in_mm", false},                  // 35
    {"smooth_alpha_10_1", false},                      // 36
    {"smooth_alpha_10_2", false},                      // 37
    {"smooth_alpha_9_1", false},                       // 38
    {"move_lift_speed_thr_in_mm", false},              // 39
    {"move_lift_dist_thr_in_mm", false},               // 40
    {"move_lift_cur_pre_speed_ratio", false},          // 41
    {"move_lift_release_count", true},                 // 42
    {"range_x_9_1_9_6_release_in_mm", false},          // 43
    {"dual_smooth_alpha_lo", false},                   // 44
    {"dual_smooth_alpha_hi", false},                   // 45
    {"dual_select_thr", false},                        // 46
    {"one_one_finger_rad_thr_in_mm", false},           // 47
    {"one_one_reivse_thr_in_mm", false},               // 48
    {"dual_select_vec_sim_hi_thr", false},             // 49
    {"dual_select_vec_sim_lo_thr", false},             // 50
    {"two_object_111_distance_thr_mm", false},         // 51
    {"single_accuracy_w_thr", false},                  // 52
    {"single_accuracy_h_thr", false},                  // 53
    {"cluster_center_weighting", false},               // 54
    {"cluster_center_gravity_change_thr", false},      // 55
    {"Cal02_fail_thr", false},                         // 56
    {"Logo_91_96_check_thr", false},                   // 57
    {"smooth_filter_parp_select", true},               // 58
    {"hold_dual_sec_thr_in_mm", false},                // 59
    {"dt_downtoup_y_no_one_thr", false},               // 60
    {"screen_width_dt_from_ot_ratio_thr1", false},     // 61
    {"screen_width_dt_from_ot_ratio_thr2", false},     // 62
    {"screen_height_dt_from_ot_ratio_thr1", false},    // 63
    {"screen_height_dt_from_ot_ratio_thr2", false},    // 64
    {"profile_compensate_range_thr_0", false},         // 65
    {"profile_compensate_range_thr_1", false},         // 66
    {"profile_compensate_range_thr_2", false},         // 67
    {"profile_compensate_cluster_size_thr_0", false},  // 68
    {"profile_compensate_cluster_size_thr_1", false},  // 69
    {"profile_compensate_cluster_size_thr_2", false},  // 70
    {"screen_height_ratio_dual_111up_thr", false},     // 71
    {"const_211_force_assign_ratio", false},           // 72
    {"const_lefttop_corner_dis_in_mm", false},         // 73
    {"const_212_lefttop_corner_dis_in_mm", false},     // 74
    {"const_211_lefttop_corner_disx_in_mm", false},    // 75
    {"const_211_lefttop_corner_disy_in_mm", false},    // 76
    {"const_112_lefttop_corner_dis_in_mm", false},     // 77
    {"const_toolbar_obj_ratio", false},                // 78
    {"const_toolbar_obj_max_size_in_mm", false},       // 79
    {"const_toolbar_obj_min_size_in_mm", false},       // 80
    {"const_121_region_ratio", false},                 // 81
    {"const_single_lefttop_corner_x_in_mm", false},    // 82
    {"const_single_lefttop_corner_y_in_mm", false},    // 83
    {"smooth_const_lt_in_mm", false},                  // 84
    {"smooth_alpha_hi_lt", false},                     // 85
    {"corner_th_in_mm", true},                         // 86
    {"const_211_similarity_th", true},                 // 87
    {"const_211_similarity_region_x", true},           // 88
    {"const_122_rightdown_corner_disx_in_mm", false},  // 89
    {"const_122_rightdown_corner_disy_in_mm", false},  // 90
    {"const_121_rightdown_corner_disx_in_mm", false},  // 91
    {"const_121_rightdown_corner_disy_in_mm", false},  // 92
    {"skip_dis_ratio", false},                         // 93
    {"skip_edge_margin", true},                        // 94
    {"skip_edge_defaultth", true},                     // 95
    {"min_skip_edge_th", true},                        // 96
    {"skip_frame_th", true},                           // 97
    {"finger_dt_split_ratio", false},                  // 98
    {"dualtosingle_edge_margin", true},                // 99
    {"dualtosingle_x_ratio", false},                   // 100
    {"dualtosingle_y_ratio", false},                   // 101
    {"objdemerge_th", true},                           // 102
    {"hold_edge_th", true},                            // 103
    {"match_id_thr", true},                            // 104
    {"logo_shift_dx0", false},                         // 105
    {"logo_shift_dx1", false},                         // 106
    {"logo_shift_dx2", false},                         // 107
    {"logo_shift_dx3", false},                         // 108
    {"logo_shift_dx4", false},                         // 109
    {"logo_shift_dx5", false},                         // 110
    {"logo_shift_dx6", false},                         // 111
    {"logo_shift_dx7", false},                         // 112
    {"logo_shift_dx8", false},                         // 113
    {"logo_shift_dx9", false},                         // 114
    {"logo_shift_dx10", false},                        // 115
    {"logo_shift_dx11", false},                        // 116
    {"logo_shift_dx12", false},                        // 117
    {"logo_shift_dx13", false},                        // 118
    {"logo_shift_dx14", false},                        // 119
    {"logo_shift_dx15", false},                        // 120
    {"logo_shift_dx16", false},                        // 121
    {"logo_shift_dx17", false},                        // 122
    {"logo_shift_dx18", false},                        // 123
    {"logo_shift_dx19", false},                        // 124
    {"logo_shift_dx20", false},                        // 125
    {"logo_shift_dx21", false},                        // 126
    {"logo_shift_dx22", false},                        // 127
    {"logo_shift_dx23", false},                        // 128
    {"logo_shift_dx24", false},                        // 129
    {"logo_shift_dx25", false},                        // 130
    {"logo_shift_dx26", false},                        // 131
    {"logo_shift_dx27", false},                        // 132
    {"logo_shift_dx28", false},                        // 133
    {"logo_shift_dx29", false},                        // 134
    {"logo_shift_dy0", false},                         // 135
    {"logo_shift_dy1", false},                         // 136
    {"logo_shift_dy2", false},                         // 137
    {"logo_shift_dy3", false},                         // 138
    {"logo_shift_dy4", false},                         // 139
    {"logo_shift_dy5", false},                         // 140
    {"logo_shift_dy6", false},                         // 141
    {"logo_shift_dy7", false},                         // 142
    {"logo_shift_dy8", false},                         // 143
    {"logo_shift_dy9", false},                         // 144
    {"logo_shift_dy10", false},                        // 145
    {"logo_shift_dy11", false},                        // 146
    {"logo_shift_dy12", false},                        // 147
    {"logo_shift_dy13", false},                        // 148
    {"logo_shift_dy14", false},                        // 149
    {"logo_shift_dy15", false},                        // 150
    {"logo_shift_dy16", false},                        // 151
    {"logo_shift_dy17", false},                        // 152
    {"logo_shift_dy18", false},                        // 153
    {"logo_shift_dy19", false},                        // 154
    {"logo_shift_dy20", false},                        // 155
    {"logo_shift_dy21", false},                        // 156
    {"logo_shift_dy22", false},                        // 157
    {"logo_shift_dy23", false},                        // 158
    {"logo_shift_dy24", false},                        // 159
    {"logo_shift_dy25", false},                        // 160
    {"logo_shift_dy26", false},                        // 161
    {"logo_shift_dy27", false},                        // 162
    {"logo_shift_dy28", false},                        // 163
    {"logo_shift_dy29", false},                        // 164
    {"LO_Shift_0", false},                             // 165
    {"LO_Shift_1", false},                             // 166
    {"LO_Shift_2", false},                             // 167
    {"LO_Shift_3", false},                             // 168
    {"LO_Shift_4", false},                             // 169
    {"LO_Shift_5", false},                             // 170
    {"LO_Shift_6", false},                             // 171
    {"LO_Shift_7", false},                             // 172
    {"SO_Shift_0", false},                             // 173
    {"SO_Shift_1", false},                             // 174
    {"SO_Shift_2", false},                             // 175
    {"SO_Shift_3", false},                             // 176
    {"SO_Shift_4", false},                             // 177
    {"SO_Shift_5", false},                             // 178
    {"SO_Shift_6", false},                             // 179
    {"SO_Shift_7", false},                             // 180
    {"ET_Shift_0", false},                             // 181
    {"ET_Shift_1", false},                             // 182
    {"Box_Size_0", false},                             // 183
    {"Box_Size_1", false},                             // 184
}};

// Shared by the three layouts. Together with the minor version it gives major * 256 + minor, for
// example 1 * 256 + 4 = 0x104 for version 1.4.
constexpr std::uint8_t kMajorVersion = 1;

// Callers pass a count no greater than the 185 table entries, as the index is not checked; the
// longest run of fields then ends at 4 + 4 * 185 = 744, inside the 1024 bytes. The two spans must
// not overlap, or a field already written could change a value still to be fetched. The source's
// own version is not compared with the one being written, nor is it asked whether the names are
// placeholder guesses; a caller to whom this matters settles it first.
void pack(algo_fixed_block fixed, const_algo_param_block block, std::uint8_t minor, std::size_t count) {
    // The length is the full 1024 bytes whatever the version, not the end of the last field, and
    // is stored low byte first: 00 04.
    codec::put_u16le(fixed, algo_block_off::length, static_cast<std::uint16_t>(kAlgoFixedBlockBytes));
    codec::put_u8(fixed, algo_block_off::major_version, kMajorVersion);
    codec::put_u8(fixed, algo_block_off::minor_version, minor);
    // For version 1.2 the last field is at bytes 412..415, so whatever the buffer held from 416 on
    // stays. A caller that needs zeros there must clear the buffer beforehand.
    for (std::size_t i = 0; i < count; ++i) {
        // The value's place in the source comes from the definition file, not from i. If that file
        // gives x_real_dim the number 40, field 0 is taken from bytes 164..167 of the named block
        // and written to bytes 4..7 here. An undefined name yields 0.0, four zero bytes in either
        // storage form, so in the result it looks the same as a parameter that is really 0.
        const float value = algo_param_fetch(block, kFields[i].name);
        // Both kinds of field take four bytes, so an integer field does not disturb the positions
        // after it: waiting_count_thr, field 8, is at 4 + 4 * 8 = 36.
        const std::size_t at = algo_block_off::values + 4 * i;
        // The named block holds floats throughout, so an integer field needs converting, not
        // copying: 1.0 is stored as 01 00 00 00, whereas its float bytes 00 00 80 3F would read as
        // the integer 1065353216. The cast to unsigned keeps the bit pattern of a negative number,
        // so -2 becomes FE FF FF FF.
        if (kFields[i].integer)
            codec::put_u32le(fixed, at, static_cast<std::uint32_t>(truncate_to_i32(value)));
        else
            put_f32le(fixed, at, value);
    }
}

}  // namespace

// The span views the static table above, so it stays valid for the whole run, and its index is the
// field number used in the block's offsets.
std::span<const AlgoFixedField> algo_fixed_fields() { return kFields; }

void algo_param_pack_v12(algo_fixed_block fixed, const_algo_param_block block) {
    // The minor version and the field count belong together: the length word is the same for all
    // three layouts, so only the version tells a reader how many fields have a meaning.
    pack(fixed, block, 2, kAlgoFixedFieldsV12);
}

// Adds hold_edge_th and match_id_thr to the fields of 1.2, at bytes 416..423; the first 103 fields
// keep their offsets.
void algo_param_pack_v13(algo_fixed_block fixed, const_algo_param_block block) {
    pack(fixed, block, 3, kAlgoFixedFieldsV13);
}

// Adds the 80 entries from logo_shift_dx0 to Box_Size_1, all of them floats, at bytes 424..743.
void algo_param_pack_v14(algo_fixed_block fixed, const_algo_param_block block) {
    pack(fixed, block, 4, kAlgoFixedFieldsV14);
}

}  // namespace kiv
