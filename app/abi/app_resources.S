/* The compiled resource bundle of the application, as one read-only data image. */
    .section .rodata
    .balign 16
    .global vx_app_resources
    .type vx_app_resources, @object
vx_app_resources:
    .incbin VX_RESOURCES_FILE
    .size vx_app_resources, . - vx_app_resources
    .section .note.GNU-stack,"",@progbits
