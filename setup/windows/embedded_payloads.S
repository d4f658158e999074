// The program and the WebView2 loader, each as one .xz stream, as read-only data of the
// installer. The build defines both quoted paths of the packed files (ZELK_PROGRAM_PAYLOAD,
// ZELK_LOADER_PAYLOAD) and assembles this file again whenever either changes.

  .section .rdata,"dr"
  .p2align 4
  .globl zelk_program_payload_begin
  .globl zelk_program_payload_end
zelk_program_payload_begin:
  .incbin ZELK_PROGRAM_PAYLOAD
zelk_program_payload_end:

  .p2align 4
  .globl zelk_loader_payload_begin
  .globl zelk_loader_payload_end
zelk_loader_payload_begin:
  .incbin ZELK_LOADER_PAYLOAD
zelk_loader_payload_end:
