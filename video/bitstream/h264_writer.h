#pragma once
// The way back from the H.264 records to one NAL unit: the mirror of the readers
// in h264_stream.h, on the same records and conditions, plus a few small helpers
// for byte streams.
#include <cstdint>

#include "bit_writer.h"
#include "h264_stream.h"

// Writes the context's nal header and the record its nal_unit_type selects into
// buf (no start code). Returns the NAL unit's length, 0 for a type without a
// writer (only the header byte is written), -1 when the output does not fit or
// the records cannot be written (a count past its table, an SEI unit without a
// message that has its payload bytes). Nothing beyond size is written.
int write_nal_unit(H264Stream* h, uint8_t* buf, int size);
// Copies the RBSP into buf after its header byte, inserting the emulation
// prevention bytes. Returns the NAL length (header included) or -1.
int escape_rbsp(const uint8_t* rbsp, int* rbsp_length, uint8_t* nal, int* nal_length);

int write_seq_parameter_set_rbsp(H264Stream* h, BitWriter* w);
int write_vui_parameters(H264Stream* h, BitWriter* w);
int write_hrd_parameters(H264Stream* h, BitWriter* w);
void write_scaling_list(BitWriter* w, const int32_t* scalingList, int sizeOfScalingList,
                        int useDefaultScalingMatrixFlag);
int write_pic_parameter_set_rbsp(H264Stream* h, BitWriter* w);
int write_slice_layer_rbsp(H264Stream* h, BitWriter* w);
int write_slice_header(H264Stream* h, BitWriter* w);
int write_pred_weight_table(H264Stream* h, BitWriter* w);
int write_sei_rbsp(H264Stream* h, BitWriter* w);
void write_sei_message(H264Stream* h, BitWriter* w);
void write_sei_payload(H264Stream* h, BitWriter* w, int payloadType, int payloadSize);
void write_access_unit_delimiter_rbsp(H264Stream* h, BitWriter* w);
void write_filler_data_rbsp(H264Stream* h, BitWriter* w);

// Finds the first NAL unit of an Annex B byte stream: nal_start just after its
// start code, nal_end where the next start code (or 0x00 0x00 0x00) begins.
// Returns nal_end - nal_start, 0 when no start code is found, -1 when the unit
// runs to the end of the data (nal_end is then size).
int locate_nal_unit(const uint8_t* buf, int size, int* nal_start, int* nal_end);
// Reads the header byte into the context's nal; returns nal_unit_type, or -1 for
// a header the standard does not allow.
int check_nal_unit_header(H264Stream* h, const uint8_t* buf, int size);
int32_t read_ff_coded_number(BitReader* b);
void read_access_unit_delimiter_rbsp(H264Stream* h, BitReader* b);
void read_filler_data_rbsp(H264Stream* h, BitReader* b);
